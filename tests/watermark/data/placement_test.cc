/*
 * Tests WMDataPrimitive's protected placement helpers through Placed, a text primitive that
 * re-exports them with using-declarations. The helpers convert values between a unit and pixels,
 * mirror offsets for right and bottom anchors, and shrink a page by its margins. They also keep a
 * position's bounds within the margin area and build a PlacementFrame of scale, margins and area
 * from the page size, device resolution and WMDataGlobal. Each check stands on its own.
 */
#include <climits>
#include <cmath>

#include "gtest/gtest.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace {

using watermark::WMDataPrimitive;

// Reaches the placement operations that the primitives keep protected.
class Placed : public watermark::WMDataTextPrimitive {
 public:
  // Defaults to left-top, so a case names only the anchor it tests.
  Placed(EUnitType unit, EXBaseType x = eXBaseLeft, EYBaseType y = eYBaseTop) {
    SetUnitType(unit);
    SetXBaseType(x);
    SetYBaseType(y);
  }
  using WMDataPrimitive::_AdjustSizeForMargins;
  using WMDataPrimitive::_CheckMoveInMargins;
  using WMDataPrimitive::_ConvertValFromPixels;
  using WMDataPrimitive::_ConvertValToPixels;
  using WMDataPrimitive::_GetGeometricOffset;
  using WMDataPrimitive::_GetOriginOffset;
  using WMDataPrimitive::MakePlacementFrame;
  using WMDataPrimitive::PlacementFrame;
};

TEST(PlacementConversion, ToAndFromPixelsInEveryUnit) {
  const float s96 = 96.0f / 300.0f;
  struct Case {
    const char* name;
    WMDataPrimitive::EUnitType unit;
    int value;
    int reference;
    float scale;
    int to_pixels;
    int from_pixels;  // of `value` taken as pixels
  };
  // Worked: 50% of 801 is 400.5, rounded to 401, and 50 pixels of 801 are 6.24%, giving 6. Percent
  // ignores the scale of 7. Dpipixel multiplies by the scale going to pixels and divides going
  // back: 100 × 0.32 = 32, and 100 / 0.32 = 312.5 → 313. Zero area or zero scale gives 0 both
  // ways, overflowing results stop at INT_MAX or INT_MIN, and abspixel ignores both reference and
  // scale.
  const Case kCases[] = {
      {"percent of an odd width", WMDataPrimitive::eUnitPercent, 50, 801, 7.0f,
       401, 6},
      {"percent, zero area", WMDataPrimitive::eUnitPercent, 50, 0, 1.0f, 0, 0},
      {"percent saturates", WMDataPrimitive::eUnitPercent, INT_MAX, INT_MAX,
       1.0f, INT_MAX, 100},
      {"dpipixel at 96 of 300", WMDataPrimitive::eUnitDpiPixel, 100, 0, s96, 32,
       313},
      {"dpipixel half", WMDataPrimitive::eUnitDpiPixel, 101, 0, 0.5f, 51, 202},
      {"dpipixel zero scale", WMDataPrimitive::eUnitDpiPixel, 51, 0, 0.0f, 0,
       0},
      {"dpipixel saturates", WMDataPrimitive::eUnitDpiPixel, INT_MAX, 0, 96.0f,
       INT_MAX, 22369622},
      {"dpipixel negative saturates", WMDataPrimitive::eUnitDpiPixel, INT_MIN,
       0, 96.0f, INT_MIN, -22369622},
      {"abspixel", WMDataPrimitive::eUnitAbsPixel, 37, 5, 9.0f, 37, 37},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Placed p(c.unit);
    EXPECT_EQ(c.to_pixels,
              p._ConvertValToPixels(c.value, c.reference, c.scale));
    EXPECT_EQ(c.from_pixels,
              p._ConvertValFromPixels(c.value, c.reference, c.scale));
  }
  // 51 pixels at half scale are 102 dpi-pixels.
  EXPECT_EQ(102, Placed(WMDataPrimitive::eUnitDpiPixel)
                     ._ConvertValFromPixels(51, 0, 0.5f));
}

TEST(PlacementOffsets, RightAndBottomAnchorsMirror) {
  const kgeom::DPoint2D offset(3, 4);
  EXPECT_EQ(kgeom::DPoint2D(3, 4),
            Placed(WMDataPrimitive::eUnitAbsPixel)._GetOriginOffset(offset));
  // A right anchor negates x of the origin offset. A bottom anchor negates y of the geometric
  // offset, while a centre x anchor leaves x as it is.
  EXPECT_EQ(kgeom::DPoint2D(-3, 4),
            Placed(WMDataPrimitive::eUnitAbsPixel, WMDataPrimitive::eXBaseRight)
                ._GetOriginOffset(offset));
  EXPECT_EQ(kgeom::DPoint2D(3, -4),
            Placed(WMDataPrimitive::eUnitAbsPixel,
                   WMDataPrimitive::eXBaseCenter, WMDataPrimitive::eYBaseBottom)
                ._GetGeometricOffset(offset));
}

TEST(PlacementArea, MarginsNeverLeaveANegativeArea) {
  kgeom::DVec2 size(100, 50);
  // The width loses the left and right margins and the height the top and bottom: 100 - 10 - 20 =
  // 70 and 50 - 5 - 15 = 30.
  Placed::_AdjustSizeForMargins(
      size, kgeom::DBox2D(10, 5, 20, 15));  // left, top, right, bottom
  EXPECT_EQ(kgeom::DVec2(70, 30), size);
  kgeom::DVec2 small(100, 50);
  // 100 - 120 stops at 0 rather than going negative.
  Placed::_AdjustSizeForMargins(small, kgeom::DBox2D(60, 30, 60, 30));
  EXPECT_EQ(kgeom::DVec2(0, 0), small);
}

TEST(PlacementArea, CheckMoveInMarginsKeepsBoundsInside) {
  const kgeom::DBox2D margins(10, 20, 99, 99);  // only left and top count
  const kgeom::DVec2 area(100, 50);
  kgeom::DPoint2D pos(105, 65);
  // The bounds are relative to pos, so the highest allowed position is margin + area - far edge of
  // bounds: 10 + 100 - 5 = 105 and 20 + 50 - 5 = 65.
  Placed::_CheckMoveInMargins(pos, area, margins, kgeom::DBox2D(-5, -5, 5, 5));
  EXPECT_EQ(kgeom::DPoint2D(105, 65), pos);  // right at the far edges
  kgeom::DPoint2D beyond(200, 200);
  Placed::_CheckMoveInMargins(beyond, area, margins,
                              kgeom::DBox2D(-5, -5, 5, 5));
  EXPECT_EQ(kgeom::DPoint2D(105, 65), beyond);
  kgeom::DPoint2D wide(50, 30);
  // Bounds 160 wide cannot fit an area 100 wide. The left and top limits, 10 + 80 = 90 and 20 + 40
  // = 60, win over the far limits of 30 and 30.
  Placed::_CheckMoveInMargins(wide, area, margins,
                              kgeom::DBox2D(-80, -40, 80, 40));
  EXPECT_EQ(kgeom::DPoint2D(90, 60),
            wide);  // left edge on the margin: m.left - b.x0
}

TEST(PlacementFrame, DesignResolutionAtOrBelowZeroCountsAsTheDefault) {
  watermark::WMDataGlobal global;
  global.left_margin = 30;
  global.top_margin = 300;
  // A design resolution of 0 or below falls back to the default, giving the same 96 / 300 scale as
  // an explicit 300.
  for (const int dpi : {0, -300, 300}) {
    SCOPED_TRACE(dpi);
    global.resolution = dpi;
    const Placed::PlacementFrame f =
        Placed::MakePlacementFrame(kgeom::DVec2(1000, 500), 96.0f, global);
    EXPECT_EQ(96.0f / 300.0f, f.scale);
    EXPECT_TRUE(std::isfinite(f.margins.p0.x));
    // Margins are scaled into device pixels: 300 × 0.32 = 96.
    EXPECT_EQ(static_cast<double>(300.0f * (96.0f / 300.0f)), f.margins.p0.y);
  }
  global.resolution = 150;
  const Placed::PlacementFrame f =
      Placed::MakePlacementFrame(kgeom::DVec2(1000, 500), 300.0f, global);
  // At 300 dpi against 150 the scale is 2, so the left margin of 30 takes 60 of the 1000 width.
  EXPECT_EQ(2.0f, f.scale);
  EXPECT_EQ(kgeom::DVec2(940, 0), f.area);  // 500 - 600 of top margin: 0
}

}  // namespace
