// The placement rules shared by text and image primitives: conversions
// between stored lengths and device pixels, the available area inside the
// margins, and keeping a primitive inside it.

#include <cmath>

#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_primitive.h"
#include "watermark/inifile/saturate.h"

namespace watermark {

// Percent is of `reference`, rounded half up: 25 of 800 gives 200. DPI pixels are multiplied in
// single precision, then rounded: 10 at scale 1.5 gives 15. Absolute pixels and any other unit
// pass unchanged.
int WMDataPrimitive::_ConvertValToPixels(int value, int reference,
                                         float scale) const {
  switch (unit_type_) {
    case eUnitPercent:
      return SaturateToInt(std::floor(static_cast<double>(reference) * 0.01 *
                                          static_cast<double>(value) +
                                      0.5));
    case eUnitDpiPixel: {
      const float scaled =
          static_cast<float>(value) * scale;  // single precision
      return SaturateToInt(std::floor(static_cast<double>(scaled) + 0.5));
    }
    case eUnitAbsPixel:
    default:
      return value;
  }
}

// Uses the same rounding, so a round trip can drift: 1 percent of 150 gives 2 pixels, and 2 pixels
// give back 1. A zero reference or zero scale gives 0.
int WMDataPrimitive::_ConvertValFromPixels(int pixel_value, int reference,
                                           float scale) const {
  switch (unit_type_) {
    case eUnitPercent: {
      // No area has no percentage of it: 0 rather than a division by zero.
      const double one_percent = static_cast<double>(reference) * 0.01;
      if (one_percent == 0.0) return 0;
      return SaturateToInt(
          std::floor(static_cast<double>(pixel_value) / one_percent + 0.5));
    }
    case eUnitDpiPixel: {
      if (scale == 0.0f) return 0;
      const float unscaled =
          static_cast<float>(pixel_value) / scale;  // single precision
      return SaturateToInt(std::floor(static_cast<double>(unscaled) + 0.5));
    }
    case eUnitAbsPixel:
    default:
      return pixel_value;
  }
}

// Negates each coordinate whose axis is anchored right or bottom; start and centre anchors keep
// the sign.
kgeom::DPoint2D WMDataPrimitive::_GetOriginOffset(
    const kgeom::DPoint2D& offset) const {
  kgeom::DPoint2D out = offset;
  if (x_base_type_ == eXBaseRight) out.x = -out.x;
  if (y_base_type_ == eYBaseBottom) out.y = -out.y;
  return out;
}

kgeom::DPoint2D WMDataPrimitive::_GetGeometricOffset(
    const kgeom::DPoint2D& offset) const {
  return _GetOriginOffset(offset);
}

// Clamps at 0, so margins wider than the page leave an empty area: width 100 with margins 60 and
// 50 gives 0.
void WMDataPrimitive::_AdjustSizeForMargins(kgeom::DVec2& size,
                                            const kgeom::DBox2D& margins) {
  // margins: p0 = (left, top), p1 = (right, bottom)
  size.x -= margins.p1.x + margins.p0.x;
  if (size.x < 0) size.x = 0;
  size.y -= margins.p1.y + margins.p0.y;
  if (size.y < 0) size.y = 0;
}

// The far edge is checked before the near one, so a box larger than the area ends flush with the
// left or top margin.
void WMDataPrimitive::_CheckMoveInMargins(kgeom::DPoint2D& position,
                                          const kgeom::DVec2& size,
                                          const kgeom::DBox2D& margins,
                                          const kgeom::DBox2D& bounds) {
  const double left = margins.p0.x;
  const double top = margins.p0.y;
  if (bounds.p1.x + position.x > size.x + left)
    position.x = size.x + left - bounds.p1.x;
  if (left > bounds.p0.x + position.x) position.x = left - bounds.p0.x;
  if (bounds.p1.y + position.y > size.y + top)
    position.y = size.y + top - bounds.p1.y;
  if (top > bounds.p0.y + position.y) position.y = top - bounds.p0.y;
}

}  // namespace watermark

namespace watermark {

WMDataPrimitive::PlacementFrame WMDataPrimitive::MakePlacementFrame(
    const kgeom::DVec2& page, float device_dpi, const WMDataGlobal& global) {
  PlacementFrame frame;
  frame.page = page;
  // A non-positive design resolution falls back to the default, so the divisor is positive.
  const int design_dpi = global.resolution > 0
                             ? global.resolution
                             : WMDataGlobal::kDefaultResolution;
  frame.scale =
      device_dpi / static_cast<float>(design_dpi);  // single precision
  // A NaN or infinite device DPI becomes scale 0, which turns DPI-scaled lengths into 0 both ways.
  if (!std::isfinite(frame.scale)) frame.scale = 0.0f;
  frame.margins = global.GetAbsMargins(frame.scale);
  frame.area = page;
  _AdjustSizeForMargins(frame.area, frame.margins);
  return frame;
}

kgeom::DPoint2D WMDataPrimitive::BaseOffsetInPixels(
    const kgeom::DPoint2D& base, const PlacementFrame& frame) const {
  // Percent offsets are taken of the available area, not the page.
  return kgeom::DPoint2D(
      _ConvertValToPixels(SaturateToInt(base.x), SaturateToInt(frame.area.x),
                          frame.scale),
      _ConvertValToPixels(SaturateToInt(base.y), SaturateToInt(frame.area.y),
                          frame.scale));
}

}  // namespace watermark
