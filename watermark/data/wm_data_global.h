#ifndef WATERMARK_DATA_WM_DATA_GLOBAL_H_
#define WATERMARK_DATA_WM_DATA_GLOBAL_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "kgeom/geometry.h"
#include "watermark/data/definition_names.h"
#include "watermark/data/key_values.h"
#include "watermark/export.h"

namespace kestk {
class Preferences;
}  // namespace kestk

namespace watermark {

class IniFile;

namespace keyfields {
struct Access;
}  // namespace keyfields

// The settings of a definition that apply to every page. Its members are
// public: the primitives, the placement rules and the markup read them
// directly.
//
// Its file keys are the global rows of the key table (definition_keys.h).
class WM_EXPORT WMDataGlobal {
 public:
  static constexpr int kDefaultVersion = definition::kDefaultVersion;
  static constexpr int kDefaultResolution = definition::kDefaultResolution;
  static const char kDefaultDateFormat[];  // definition::kDefaultDateFormat
  static const char kDefaultTimeFormat[];  // definition::kDefaultTimeFormat

  // Every member at its default, no preferences.
  WMDataGlobal();
  WMDataGlobal(const WMDataGlobal& other);
  ~WMDataGlobal();

  // Copies every setting and the preferences (counted), then marks this
  // object as needing to be saved. Assigning an object to itself changes
  // nothing, the needs-saved flag included.
  WMDataGlobal& operator=(const WMDataGlobal& other);

  // Sets every member but the preferences to its default, then reads the
  // keys; a missing or malformed key keeps the default, except that a file
  // without a version counts as version 1. Always true.
  bool Read(IniFile& ini);

  // Writes the nine keys and clears the needs-saved flag. Always true.
  bool Write(IniFile& ini);

  // Every member but the preferences back to its default; needs saved
  // becomes false.
  void Reset();

  // The margins scaled: the box (left × scale, top × scale, right × scale,
  // bottom × scale), each product formed in single precision.
  kgeom::DBox2D GetAbsMargins(float scale) const;

  // The settings that keys hold, set from the key table by the
  // constructor and Reset.
  int version{};     // legacy keys are read only in version 1
  int resolution{};  // design resolution, dots per inch
  int top_margin{};
  int bottom_margin{};
  int left_margin{};
  int right_margin{};
  std::string date_format;  // strftime format of the date variable
  std::string time_format;  // strftime format of the time variable
  bool print_first{};       // the watermark goes under the page's content
  bool needs_saved = false;
  kcore::SmartPtr<kestk::Preferences> preferences;  // resolves image files

 private:
  friend struct keyfields::Access;
  // Calls visit(key, &field) for the field that holds each key
  // (key_fields.h).
  template <class Visit>
  static void VisitKeyFields(Visit&& visit);

  // The values of global keys that no member holds.
  KeyValues other_values_;
};

}  // namespace watermark

#endif  // WATERMARK_DATA_WM_DATA_GLOBAL_H_
