/*
 * Checks how a text primitive turns its stored settings into a 2D text model. SetUpText creates
 * the model through the primitive, casts it, and runs SetupModel against a FakeSetupInfo and a
 * WMDataGlobal. The fake supplies page size, resolution, text extent, print offset and text
 * replacement, and it records the calls it gets and the last font and text it measured. The tests
 * cover the anchor position for every base pair and against margins, the font attribute, the
 * column alignment, the order of queries, extreme values and models of another kind.
 */
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "attrs/text_attr.h"
#include "gtest/gtest.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "support/fake_setup_info.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace {

using testsupport::FakeSetupInfo;
using watermark::WMDataTextPrimitive;

// Carries the set-up model out of SetUpText together with SetupModel's return value, so tests can
// assert success before reading the model.
struct SetupResult {
  kcore::SmartPtr<kestmu::ModelText2D> model;
  bool ok;
};

// Builds a fresh model from the primitive on each call, so one primitive can be set up again after
// a setter changes it; the cast to ModelText2D relies on CreateModel giving a text model.
SetupResult SetUpText(WMDataTextPrimitive& text, FakeSetupInfo& info,
                      watermark::WMDataGlobal& global) {
  kcore::SmartPtr<kestmu::ModelBase> base(text.CreateModel());
  auto model = kcore::DynamicCast<kestmu::ModelText2D>(base);
  const bool ok = text.SetupModel(*model, info, global);
  return {model, ok};
}

TEST(TextModelSetup, AnchorsOnAllNinePairs) {
  watermark::WMDataGlobal global;  // 300 dpi design: scale 1 at 300 dpi
  global.left_margin = 10;
  global.top_margin = 20;
  global.right_margin = 30;
  global.bottom_margin = 40;
  struct Case {
    WMDataTextPrimitive::EXBaseType x;
    WMDataTextPrimitive::EYBaseType y;
    double want_x;
    double want_y;
  };
  // Page 1000 x 800, area 960 x 740, extent 101 x 51, base (7, 9) in
  // pixels, print offset (3, 4). Y is measured from the page's bottom edge.
  const Case kCases[] = {
      {WMDataTextPrimitive::eXBaseLeft, WMDataTextPrimitive::eYBaseTop, 65,
       741},
      {WMDataTextPrimitive::eXBaseCenter, WMDataTextPrimitive::eYBaseTop, 494,
       741},
      {WMDataTextPrimitive::eXBaseRight, WMDataTextPrimitive::eYBaseTop, 909,
       741},
      {WMDataTextPrimitive::eXBaseLeft, WMDataTextPrimitive::eYBaseCenter, 65,
       397},
      {WMDataTextPrimitive::eXBaseCenter, WMDataTextPrimitive::eYBaseCenter,
       494, 397},
      {WMDataTextPrimitive::eXBaseRight, WMDataTextPrimitive::eYBaseCenter, 909,
       397},
      {WMDataTextPrimitive::eXBaseLeft, WMDataTextPrimitive::eYBaseBottom, 65,
       71},
      {WMDataTextPrimitive::eXBaseCenter, WMDataTextPrimitive::eYBaseBottom,
       494, 71},
      {WMDataTextPrimitive::eXBaseRight, WMDataTextPrimitive::eYBaseBottom, 909,
       71},
  };
  // Each expected x depends only on the x base and each expected y only on the y base: left,
  // centre and right give 65, 494 and 909 in every row, and top, centre and bottom give 741, 397
  // and 71 in every column.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "/" + std::to_string(c.y));
    WMDataTextPrimitive text;
    text.SetUnitType(WMDataTextPrimitive::eUnitAbsPixel);
    text.SetXBaseType(c.x);
    text.SetYBaseType(c.y);
    text.SetPosition(kgeom::DPoint2D(7.9, 9.2));  // fractions have no effect
    FakeSetupInfo info;
    info.extent = kgeom::DVec2(101, 51);
    info.print_dx = 3;
    info.print_dy = 4;
    const SetupResult s = SetUpText(text, info, global);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(kgeom::DPoint3D(c.want_x, c.want_y, 0),
              s.model->GetLocation().GetPos());
  }
}

TEST(TextModelSetup, MarginsKeepBottomTextsOnThePage) {
  // Page 1000 x 800 with 50-pixel margins at the top and the bottom: a
  // bottom-anchored block ends on the bottom margin, 50 pixels above the
  // page's bottom edge, whatever the top margin is.
  watermark::WMDataGlobal global;
  global.top_margin = 50;
  global.bottom_margin = 50;
  WMDataTextPrimitive text;
  text.SetYBaseType(WMDataTextPrimitive::eYBaseBottom);
  FakeSetupInfo info;
  info.extent = kgeom::DVec2(100, 20);
  const double y =
      SetUpText(text, info, global).model->GetLocation().GetPos().y;
  EXPECT_EQ(50 + 10, y);  // the block's centre, 10 above its bottom edge
  // The same primitive is switched to a top anchor and set up again; the block's centre then sits
  // 10 below the top margin, 800 - 50 - 10 = 740 from the bottom edge.
  text.SetYBaseType(WMDataTextPrimitive::eYBaseTop);
  EXPECT_EQ(800 - 50 - 10,
            SetUpText(text, info, global).model->GetLocation().GetPos().y);
}

TEST(TextModelSetup, RightAnchorEndsInsideTheArea) {
  // Only the left margin is set, so on the fake's 1000-pixel-wide page the area is 1000 - 5 = 995
  // pixels wide.
  watermark::WMDataGlobal global;
  global.left_margin = 5;
  WMDataTextPrimitive text;
  text.SetUnitType(WMDataTextPrimitive::eUnitAbsPixel);
  text.SetXBaseType(WMDataTextPrimitive::eXBaseRight);
  // With a right x base the stored 20 pixels count inward from the area's right edge, so the
  // expected x is 20 less than the unshifted right anchor.
  text.SetPosition(kgeom::DPoint2D(20, 0));
  FakeSetupInfo info;
  info.extent = kgeom::DVec2(100, 10);
  const SetupResult s = SetUpText(text, info, global);
  // M.left + Aw - Ew / 2 - 20 with Aw = 995.
  EXPECT_EQ(5 + 995 - 50 - 20, s.model->GetLocation().GetPos().x);
}

TEST(TextModelSetup, AttributeFromTheFontSettings) {
  watermark::WMDataGlobal global;
  struct Case {
    const char* name;
    bool diagonal;
    int angle;
    WMDataTextPrimitive::EFillType fill;
    float want_angle;
    uint32_t want_fill;
  };
  // Angles come out in radians as floats: 90 degrees gives the float nearest pi/2 and -45 the
  // float nearest -pi/4. Of the fills shown, only hollow maps to fill mode 1 and the others give
  // 0.
  const Case kCases[] = {
      {"not diagonal ignores the angle", false, 45,
       WMDataTextPrimitive::eFillNone, 0.0f, 0},
      {"90 degrees", true, 90, WMDataTextPrimitive::eFillHollow,
       1.5707963705062866f, 1},
      {"-45 degrees", true, -45, WMDataTextPrimitive::eFillOpaque,
       -0.7853981852531433f, 0},
      {"cross fill has no effect", false, 0, WMDataTextPrimitive::eFillCross,
       0.0f, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WMDataTextPrimitive text;
    text.SetDiagonal(c.diagonal);
    text.SetAngle(c.angle);
    text.SetFillType(c.fill);
    FakeSetupInfo info;
    const SetupResult s = SetUpText(text, info, global);
    const kcore::SmartPtr<attrs::TextAttr>& font = s.model->GetFont();
    // ASSERT rather than EXPECT, since the checks below read through the font pointer.
    ASSERT_TRUE(font);
    EXPECT_EQ(c.want_angle, font->GetAngle());
    EXPECT_EQ(c.want_fill, font->GetFillMode());
    EXPECT_EQ(font.Get(),
              info.last_font.Get());  // measured with the same attribute
  }

  WMDataTextPrimitive styled;
  styled.SetFont("Courier New");
  styled.SetSize(24);
  styled.SetBold(true);
  styled.SetUnderline(true);
  styled.SetColor(kgeom::Color::FromBytes(10, 20, 30, 255));
  // The same styled primitive is set up at 96 and at 600 dpi; size, name, style flags and colour
  // come out unchanged at both, so the attribute does not follow the device resolution.
  for (const float dpi : {96.0f, 600.0f}) {
    FakeSetupInfo info;
    info.resolution = dpi;
    const kcore::SmartPtr<attrs::TextAttr> font =
        SetUpText(styled, info, global).model->GetFont();
    EXPECT_EQ(24.0f, font->GetSizeInPoints());  // the size is not scaled
    EXPECT_EQ("Courier New", font->GetFontName().str());
    EXPECT_TRUE(font->IsBold());
    EXPECT_FALSE(font->IsItalic());
    EXPECT_TRUE(font->IsUnderline());
    EXPECT_FALSE(font->IsStrikeout());
    EXPECT_EQ(kgeom::Color::FromBytes(10, 20, 30, 255), font->GetColor());
  }
}

TEST(TextModelSetup, ColumnAlignmentFromTheJustification) {
  watermark::WMDataGlobal global;
  const std::pair<WMDataTextPrimitive::EJustification, attrs::ColumnAlignment>
      kCases[] = {
          {WMDataTextPrimitive::eJustifyLeft, attrs::kColumnAlignLeft},
          {WMDataTextPrimitive::eJustifyRight, attrs::kColumnAlignRight},
          {WMDataTextPrimitive::eJustifyCenter, attrs::kColumnAlignCenter},
      };
  for (const auto& [justification, alignment] : kCases) {
    WMDataTextPrimitive text;
    text.SetJustification(justification);
    FakeSetupInfo info;
    EXPECT_EQ(alignment,
              SetUpText(text, info, global).model->GetColumnAlignment());
  }
  // Pins the enumerators' numeric values, so a renumbering of attrs::ColumnAlignment fails here as
  // well as in the mapping above.
  EXPECT_EQ(0, attrs::kColumnAlignLeft);
  EXPECT_EQ(1, attrs::kColumnAlignRight);
  EXPECT_EQ(2, attrs::kColumnAlignCenter);
}

TEST(TextModelSetup, ReplacedTextIsMeasuredAndShownInOrder) {
  watermark::WMDataGlobal global;
  WMDataTextPrimitive text;
  text.SetText("{username}");
  FakeSetupInfo info;
  // The fake prefixes replaced text with "R:", which shows whether the replaced text or the stored
  // text reached the model and the measurement.
  info.replaced_prefix = "R:";
  const SetupResult s = SetUpText(text, info, global);
  EXPECT_EQ("R:{username}", s.model->GetText());
  EXPECT_EQ("R:{username}", info.last_measured);
  EXPECT_EQ("{username}", text.GetText());
  // The replacement is asked for first, so the extent is measured on the text that will be shown;
  // page size and resolution come before the extent, and the print offset comes last.
  EXPECT_EQ(
      (std::vector<std::string>{"ReplaceText", "GetPageSize", "GetResolution",
                                "GetTextExtent", "GetPrintOffset"}),
      info.calls);
}

TEST(TextModelSetup, ExtremeStoredValuesStayFinite) {
  watermark::WMDataGlobal global;
  // Int-limit margins and positions are combined with a stored resolution of 1 against a device at
  // 1200 dpi, so any scaling multiplies values that are already extreme; each unit type is tried
  // with a right base.
  global.left_margin = INT_MAX;
  global.top_margin = INT_MIN;
  global.resolution = 1;
  for (const auto unit :
       {WMDataTextPrimitive::eUnitPercent, WMDataTextPrimitive::eUnitAbsPixel,
        WMDataTextPrimitive::eUnitDpiPixel}) {
    SCOPED_TRACE(unit);
    WMDataTextPrimitive text;
    text.SetUnitType(unit);
    text.SetXBaseType(WMDataTextPrimitive::eXBaseRight);
    text.SetPosition(kgeom::DPoint2D(2147483647.0, -2147483648.0));
    FakeSetupInfo info;
    info.resolution = 1200.0f;
    info.extent = kgeom::DVec2(2147483647.0, 2147483647.0);
    const kgeom::DPoint3D pos =
        SetUpText(text, info, global).model->GetLocation().GetPos();
    // Only finiteness is checked: no infinity or NaN may come out, whatever the position is.
    EXPECT_TRUE(std::isfinite(pos.x));
    EXPECT_TRUE(std::isfinite(pos.y));
  }
}

TEST(TextModelSetup, ModelsOfOtherKindsAreNotCompatible) {
  WMDataTextPrimitive text;
  kcore::SmartPtr<kestmu::ModelBase> own(text.CreateModel());
  kcore::SmartPtr<kestmu::ModelImage> image(new kestmu::ModelImage());
  // IsCompatible accepts the model the primitive made and refuses an image model, and SetupModel
  // on the image model returns false instead of setting it up.
  EXPECT_TRUE(text.IsCompatible(*own));
  EXPECT_FALSE(text.IsCompatible(*image));
  // A new text model lives in device pixels with y up, which matches the anchor tests measuring y
  // from the page's bottom edge; it starts visible.
  EXPECT_EQ(kestmu::kSpaceDevicePixelsUp, own->GetCoordinateSpace());
  EXPECT_FALSE(own->IsHidden());
  watermark::WMDataGlobal global;
  FakeSetupInfo info;
  EXPECT_FALSE(text.SetupModel(*image, info, global));  // refused, not misused
}

}  // namespace
