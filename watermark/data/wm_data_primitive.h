#ifndef WATERMARK_DATA_WM_DATA_PRIMITIVE_H_
#define WATERMARK_DATA_WM_DATA_PRIMITIVE_H_

#include <string>

#include "kgeom/geometry.h"
#include "kplat/kest_tracer.h"
#include "watermark/data/key_values.h"
#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/export.h"

namespace kestmu {
class ModelBase;
}  // namespace kestmu

namespace watermark {

class IniFile;
class WMDataGlobal;
class WMSetupInfo;

namespace keyfields {
struct Access;
}  // namespace keyfields

// A text or image element of a page: what both kinds share (how their
// lengths are measured and where they are anchored) and the operations
// through which the page handles them.
class WM_EXPORT WMDataPrimitive {
 public:
  // How stored lengths are measured.
  enum EUnitType {
    eUnitPercent = 0,   // a percentage of the available width or height
    eUnitAbsPixel = 1,  // device pixels
    eUnitDpiPixel = 2,  // pixels at the definition's design resolution
  };
  // Horizontal and vertical anchors.
  enum EXBaseType { eXBaseLeft = 0, eXBaseCenter = 1, eXBaseRight = 2 };
  enum EYBaseType { eYBaseTop = 0, eYBaseCenter = 1, eYBaseBottom = 2 };

  // The names of the values in the file, shared by both kinds.
  static const std::string* UnitTypeNames();   // 3 names
  static const std::string* XBaseTypeNames();  // 3 names
  static const std::string* YBaseTypeNames();  // 3 names

  WMDataPrimitive() = default;
  WMDataPrimitive(const WMDataPrimitive& other) : page_(other.page_) {}
  virtual ~WMDataPrimitive();

  // Copies the page reference only; the kinds copy their settings.
  virtual WMDataPrimitive& operator=(const WMDataPrimitive& other);
  // A new primitive of the same kind and settings, of no page; the caller
  // owns it.
  virtual WMDataPrimitive* Copy() = 0;
  // The kind's defaults.
  virtual void Reset() = 0;
  virtual WMDataPage::EPrimitiveType GetType() const = 0;
  // Reads the primitive with `index` from the section of `type`.
  virtual bool Read(IniFile& ini, WMData::EViewType type, WMDataGlobal& global,
                    int index) = 0;
  // Writes the primitive under `index`; with `setup`, text variables are
  // replaced.
  virtual bool Write(IniFile& ini, WMData::EViewType type, WMDataGlobal& global,
                     int index, WMSetupInfo* setup) = 0;
  // Prepares the primitive for display; nothing by default.
  virtual void Initialise(WMDataGlobal& global);
  // Whether `model` can show this primitive.
  virtual bool IsCompatible(kestmu::ModelBase& model) = 0;
  // A new model of the kind; the caller owns it.
  virtual kestmu::ModelBase* CreateModel() = 0;
  // Puts the primitive into `model` (which IsCompatible accepted or
  // CreateModel made) and places it for the surface of `setup`.
  virtual bool SetupModel(kestmu::ModelBase& model, WMSetupInfo& setup,
                          WMDataGlobal& global) = 0;
  // Whether the primitive is still waiting for data; false by default.
  virtual bool IsLoading();
  // The page that holds the primitive (not owned).
  virtual void SetPage(WMDataPage* page);

  WMDataPage* GetPage() const { return page_; }
  EUnitType GetUnitType() const { return unit_type_; }
  EXBaseType GetXBaseType() const { return x_base_type_; }
  EYBaseType GetYBaseType() const { return y_base_type_; }
  void SetUnitType(EUnitType t) { unit_type_ = t; }
  void SetXBaseType(EXBaseType t) { x_base_type_ = t; }
  void SetYBaseType(EYBaseType t) { y_base_type_ = t; }

 protected:
  // The frame in which one model setup places a primitive, in device
  // pixels: the page, the scale from design to device resolution, the
  // margins (left, top, right, bottom) and the area inside them.
  struct PlacementFrame {
    kgeom::DVec2 page;
    float scale = 0.0f;  // device dpi / design dpi, in single precision
    kgeom::DBox2D margins;
    kgeom::DVec2 area;  // never negative
  };

  // The frame for a page of `page` pixels drawn at `device_dpi`. A design
  // resolution of 0 or below counts as the default, 300 dpi, so that
  // nothing is divided by zero; a scale that is not finite counts as 0.
  static PlacementFrame MakePlacementFrame(const kgeom::DVec2& page,
                                           float device_dpi,
                                           const WMDataGlobal& global);
  // A stored base offset in device pixels: each coordinate truncated to an
  // int and converted in the primitive's unit against the available area.
  kgeom::DPoint2D BaseOffsetInPixels(const kgeom::DPoint2D& base,
                                     const PlacementFrame& frame) const;

  // Placement, for the model setups and for subclasses that move
  // primitives.
  // Each reads no state but the unit type and the anchors. Results saturate
  // at the int range.

  // `value` in the primitive's unit to device pixels: "percent" of
  // `reference` (the available width or height), "dpipixel" × `scale`,
  // "abspixel" unchanged; rounded by floor(v + 0.5).
  int _ConvertValToPixels(int value, int reference, float scale) const;
  // The inverse; a zero reference or scale gives 0 for "percent" and
  // "dpipixel" rather than an infinite value.
  int _ConvertValFromPixels(int pixel_value, int reference, float scale) const;
  // `offset` with x negated for a right anchor and y for a bottom anchor.
  kgeom::DPoint2D _GetOriginOffset(const kgeom::DPoint2D& offset) const;
  kgeom::DPoint2D _GetGeometricOffset(const kgeom::DPoint2D& offset) const;
  // Reduces a page size to the area inside `margins` (left, top, right,
  // bottom), never below 0.
  static void _AdjustSizeForMargins(kgeom::DVec2& size,
                                    const kgeom::DBox2D& margins);
  // Moves `position` so that `bounds` (relative to it) lie inside the
  // available area `size` placed at the left and top margins; a primitive
  // larger than the area ends on the left or top margin.
  static void _CheckMoveInMargins(kgeom::DPoint2D& position,
                                  const kgeom::DVec2& size,
                                  const kgeom::DBox2D& margins,
                                  const kgeom::DBox2D& bounds);

  // `other` as a primitive of this one's kind `Kind`, whose settings an
  // assignment copies; null when `other` is this primitive, or when it is of
  // another kind, which is traced as `warning`.
  template <class Kind>
  const Kind* AssignableFrom(const WMDataPrimitive& other,
                             const char* warning) const {
    if (&other == this) return nullptr;
    if (other.GetType() != GetType()) {
      kplat::KestTracer("watermark", "WMData")(kplat::kTraceWarning, "%s",
                                               warning);
      return nullptr;
    }
    return static_cast<const Kind*>(&other);
  }
  // A new primitive of `self`'s kind with its settings, of no page.
  template <class Kind>
  static WMDataPrimitive* CopyOf(const Kind& self) {
    auto* copy = new Kind();
    *copy = self;
    return copy;
  }

  // Set by the kinds from the key table (definition_keys.h).
  EUnitType unit_type_{};
  EXBaseType x_base_type_{};
  EYBaseType y_base_type_{};
  // The values of the kind's keys that no field of it holds (key_fields.h).
  KeyValues other_values_;
  WMDataPage* page_ = nullptr;  // the owning page
};

}  // namespace watermark

#endif  // WATERMARK_DATA_WM_DATA_PRIMITIVE_H_
