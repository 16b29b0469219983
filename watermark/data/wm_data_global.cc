/*
 * Keeps the settings shared by every page and moves them to and from the file through the key
 * table. VisitKeyFields pairs each global key with the member that holds it, and the keyfields
 * helpers use that pairing to reset, copy, read and write all nine keys. Reset runs in the
 * constructor and at the start of Read, so any key missing from a file falls back to its default.
 */
#include "watermark/data/wm_data_global.h"

#include "kestk/preferences.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/key_fields.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {

namespace def = definition;

template <class Visit>
void WMDataGlobal::VisitKeyFields(Visit&& visit) {
  visit(def::kVersion, &WMDataGlobal::version);
  visit(def::kResolution, &WMDataGlobal::resolution);
  visit(def::kTopMargin, &WMDataGlobal::top_margin);
  visit(def::kBottomMargin, &WMDataGlobal::bottom_margin);
  visit(def::kLeftMargin, &WMDataGlobal::left_margin);
  visit(def::kRightMargin, &WMDataGlobal::right_margin);
  visit(def::kDateFormat, &WMDataGlobal::date_format);
  visit(def::kTimeFormat, &WMDataGlobal::time_format);
  visit(def::kPrintFirst, &WMDataGlobal::print_first);
}

const char WMDataGlobal::kDefaultDateFormat[] = WM_DEFAULT_DATE_FORMAT;
const char WMDataGlobal::kDefaultTimeFormat[] = WM_DEFAULT_TIME_FORMAT;

WMDataGlobal::WMDataGlobal() { Reset(); }

WMDataGlobal::WMDataGlobal(const WMDataGlobal& other) : WMDataGlobal() {
  *this = other;
}

WMDataGlobal::~WMDataGlobal() = default;

WMDataGlobal& WMDataGlobal::operator=(const WMDataGlobal& other) {
  if (this == &other) return *this;
  keyfields::CopyKeys(*this, other);
  preferences = other.preferences;
  // The object is marked as changed even when every copied value was already equal; only Write or
  // Reset clears the mark.
  needs_saved = true;
  return *this;
}

void WMDataGlobal::Reset() {
  keyfields::ResetKeys(*this, def::KeyPlace::kGlobal);
  needs_saved = false;
}

bool WMDataGlobal::Read(IniFile& ini) {
  // Without this Reset, a key absent from this file would keep the value from an earlier read
  // instead of its default.
  Reset();
  // A file that states no version is a version-1 file: the version's
  // fallback.
  keyfields::ReadKeys(*this, ini, def::KeyPlace::kGlobal, -1, std::string(), 0,
                      version);
  return true;
}

bool WMDataGlobal::Write(IniFile& ini) {
  keyfields::WriteKeys(*this, ini, def::KeyPlace::kGlobal, -1, std::string(),
                       0);
  needs_saved = false;
  return true;
}

kgeom::DBox2D WMDataGlobal::GetAbsMargins(float scale) const {
  // Each product in single precision, then widened.
  const float left = static_cast<float>(left_margin) * scale;
  // Worked example: left_margin 10 with scale 2.5 gives 25.0f, widened to 25.0; the box takes
  // left, top, right, bottom in that order.
  const float top = static_cast<float>(top_margin) * scale;
  const float right = static_cast<float>(right_margin) * scale;
  const float bottom = static_cast<float>(bottom_margin) * scale;
  return kgeom::DBox2D(left, top, right, bottom);
}

}  // namespace watermark
