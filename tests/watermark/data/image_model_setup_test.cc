/*
 * Checks how WMDataImagePrimitive sizes and places a ModelImage. The inputs are a loaded bitmap,
 * the page size, resolution and print offset that FakeSetupInfo reports, and the margins of
 * WMDataGlobal. Each test sets a primitive's unit, anchors, base offset and deltas, then hands it
 * a bitmap through OnImageLoaded. Place creates the model, marks it, runs SetupModel and reads
 * back the centre and size. The expected boxes show that the model's y axis rises from the page
 * bottom and that the print offset is subtracted from the centre.
 */
#include <climits>
#include <string>

#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kestk/image.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "support/fake_setup_info.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"

namespace {

using testsupport::FakeSetupInfo;
using watermark::WMDataImagePrimitive;

// A loaded bitmap of `w` x `h` pixels; 0 x 0 gives a frame without pixels.
kcore::SmartPtr<kestk::Image> Bitmap(unsigned w, unsigned h) {
  // The frame is 24 bits per pixel. It is added even for 0 x 0, so the image has data but no
  // pixels.
  kcore::SmartPtr<kestimg::Image> data(new kestimg::Image());
  kcore::SmartPtr<kestimg::Frame> frame = data->AddFrame();
  if (w > 0 && h > 0) {
    EXPECT_TRUE(frame->AllocDirect(w, h, 24));
  }
  kcore::SmartPtr<kestk::Image> image(new kestk::Image());
  image->SetImageData(data);
  return image;
}

// Box is compared whole in EXPECT_EQ, and the << operator below lets gtest print a mismatch.
struct Box {
  int x, y, w, h;
  bool operator==(const Box& o) const {
    return x == o.x && y == o.y && w == o.w && h == o.h;
  }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "centre (" << b.x << ", " << b.y << ") size " << b.w << " x "
            << b.h;
}

Box Place(WMDataImagePrimitive& image, FakeSetupInfo& info,
          watermark::WMDataGlobal& global, bool* ok = nullptr) {
  kcore::SmartPtr<kestmu::ModelBase> base(image.CreateModel());
  // Place relies on CreateModel giving an image model.
  auto model = kcore::DynamicCast<kestmu::ModelImage>(base);
  // -7 serves as a sentinel: a centre still at (-7, -7) after SetupModel shows the model was left
  // untouched.
  model->SetCenter(-7, -7);  // marks an untouched model
  const bool done = image.SetupModel(*model, info, global);
  // The result is optional, so most tests can ignore it.
  if (ok != nullptr) *ok = done;
  return {model->GetCenterX(), model->GetCenterY(), model->GetWidth(),
          model->GetHeight()};
}

TEST(ImageModelSetup, AnchorsOnAllNinePairs) {
  watermark::WMDataGlobal global;
  global.left_margin = 10;
  global.top_margin = 20;
  global.right_margin = 30;
  global.bottom_margin = 40;
  // Page 1000 x 800 at scale 1: area 960 x 740; a 100 x 50 image at its
  // own size, base (7, 9) pixels, print offset (3, 4).
  struct Case {
    WMDataImagePrimitive::EXBaseType x;
    WMDataImagePrimitive::EYBaseType y;
    Box want;
  };
  // Worked for left/top: x = margin 10 + base 7 + half width 50 - print dx 3 = 64, and y = 800 -
  // (margin 20 + base 9 + half height 25) - print dy 4 = 742. For a right anchor, the right edge
  // is 10 + 960 + 7 = 977, so x = 977 - 50 - 3 = 924. The base offset therefore pushes right and
  // bottom anchors outward: bottom gives y = 800 - (20 + 740 + 9 - 25) - 4 = 52.
  const Case kCases[] = {
      {WMDataImagePrimitive::eXBaseLeft,
       WMDataImagePrimitive::eYBaseTop,
       {64, 742, 100, 50}},
      {WMDataImagePrimitive::eXBaseCenter,
       WMDataImagePrimitive::eYBaseTop,
       {494, 742, 100, 50}},
      {WMDataImagePrimitive::eXBaseRight,
       WMDataImagePrimitive::eYBaseTop,
       {924, 742, 100, 50}},
      {WMDataImagePrimitive::eXBaseLeft,
       WMDataImagePrimitive::eYBaseCenter,
       {64, 397, 100, 50}},
      {WMDataImagePrimitive::eXBaseCenter,
       WMDataImagePrimitive::eYBaseCenter,
       {494, 397, 100, 50}},
      {WMDataImagePrimitive::eXBaseRight,
       WMDataImagePrimitive::eYBaseCenter,
       {924, 397, 100, 50}},
      {WMDataImagePrimitive::eXBaseLeft,
       WMDataImagePrimitive::eYBaseBottom,
       {64, 52, 100, 50}},
      {WMDataImagePrimitive::eXBaseCenter,
       WMDataImagePrimitive::eYBaseBottom,
       {494, 52, 100, 50}},
      {WMDataImagePrimitive::eXBaseRight,
       WMDataImagePrimitive::eYBaseBottom,
       {924, 52, 100, 50}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "/" + std::to_string(c.y));
    // Each case gets a fresh primitive and FakeSetupInfo, while the margins in global stay shared.
    WMDataImagePrimitive image;
    image.SetUnitType(WMDataImagePrimitive::eUnitAbsPixel);
    image.SetXBaseType(c.x);
    image.SetYBaseType(c.y);
    image.SetBaseOffset(kgeom::DPoint2D(7, 9));
    image.OnImageLoaded(Bitmap(100, 50));
    FakeSetupInfo info;
    info.print_dx = 3;
    info.print_dy = 4;
    EXPECT_EQ(c.want, Place(image, info, global));
  }
}

TEST(ImageModelSetup, SizingAndIsotropicRefits) {
  struct Case {
    const char* name;
    unsigned iw, ih;
    WMDataImagePrimitive::EUnitType unit;
    // When a flag is off, that side keeps the bitmap's own size. In "abspixel fraction" the height
    // stays 10 while the width becomes 123, the 123.7 truncated, so the left-anchored centre of
    // 61.5 shows as 62.
    bool use_dx, use_dy;
    kgeom::DVec2 delta;
    // Isotropic rescales the bitmap by the larger of the two box ratios, so it covers the box. For
    // 200 x 100 in 500 x 500, max(2.5, 5) = 5 gives 1000 x 500. For 100 x 100 in 50 x 20 the
    // result is 50 x 50, and a right-top anchor keeps the right and top edges, giving centre (975,
    // 975).
    bool isotropic;
    WMDataImagePrimitive::EXBaseType x;
    WMDataImagePrimitive::EYBaseType y;
    // Against the default design resolution, a device at 96 dpi gives a scale of 96 / 300, which
    // turns 100 x 50 dpi-pixels into 32 x 16.
    float dpi;
    Box want;
  };
  // Page 1000 x 1000, no margins.
  const auto C = WMDataImagePrimitive::eXBaseCenter;
  const auto L = WMDataImagePrimitive::eXBaseLeft;
  const auto R = WMDataImagePrimitive::eXBaseRight;
  const auto M = WMDataImagePrimitive::eYBaseCenter;
  const auto T = WMDataImagePrimitive::eYBaseTop;
  // A zero-sized bitmap has no ratio to keep, so its 50 x 40 box stays as set.
  const Case kCases[] = {
      {"percent, isotropic covers",
       200,
       100,
       WMDataImagePrimitive::eUnitPercent,
       true,
       true,
       {50, 50},
       true,
       C,
       M,
       300,
       {500, 500, 1000, 500}},
      {"percent, stretched",
       200,
       100,
       WMDataImagePrimitive::eUnitPercent,
       true,
       true,
       {50, 50},
       false,
       C,
       M,
       300,
       {500, 500, 500, 500}},
      {"isotropic without deltas keeps the size",
       200,
       100,
       WMDataImagePrimitive::eUnitPercent,
       false,
       false,
       {50, 50},
       true,
       L,
       T,
       300,
       {100, 950, 200, 100}},
      {"abspixel fraction",
       10,
       10,
       WMDataImagePrimitive::eUnitAbsPixel,
       true,
       false,
       {123.7, 0},
       false,
       L,
       T,
       300,
       {62, 995, 123, 10}},
      {"dpipixel at 96 dpi",
       10,
       10,
       WMDataImagePrimitive::eUnitDpiPixel,
       true,
       true,
       {100, 50},
       false,
       L,
       T,
       96,
       {16, 992, 32, 16}},
      {"isotropic right refit",
       100,
       100,
       WMDataImagePrimitive::eUnitAbsPixel,
       true,
       true,
       {50, 20},
       true,
       R,
       T,
       300,
       {975, 975, 50, 50}},
      {"zero-sized image is never refitted",
       0,
       0,
       WMDataImagePrimitive::eUnitAbsPixel,
       true,
       true,
       {50, 40},
       true,
       L,
       T,
       300,
       {25, 980, 50, 40}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WMDataImagePrimitive image;
    image.SetUnitType(c.unit);
    image.SetUseDeltaX(c.use_dx);
    image.SetUseDeltaY(c.use_dy);
    image.SetDeltaSize(c.delta);
    image.SetIsotropic(c.isotropic);
    image.SetXBaseType(c.x);
    image.SetYBaseType(c.y);
    image.OnImageLoaded(Bitmap(c.iw, c.ih));
    FakeSetupInfo info;
    // A 1000 x 1000 page with no margins makes the centres easy to read: a top-anchored y is 1000
    // minus half the height.
    info.page_size = kgeom::DVec2(1000, 1000);
    info.resolution = c.dpi;
    watermark::WMDataGlobal global;
    EXPECT_EQ(c.want, Place(image, info, global));
  }
}

TEST(ImageModelSetup, RightAnchoredBaseOffsetMovesFurtherRight) {
  watermark::WMDataGlobal global;
  global.left_margin = 10;
  WMDataImagePrimitive image;
  image.SetUnitType(WMDataImagePrimitive::eUnitAbsPixel);
  image.SetXBaseType(WMDataImagePrimitive::eXBaseRight);
  // A right anchor adds the base offset past the area's right edge rather than pulling the image
  // back inside.
  image.SetBaseOffset(kgeom::DPoint2D(20, 0));
  image.OnImageLoaded(Bitmap(100, 10));
  FakeSetupInfo info;
  const Box b = Place(image, info, global);
  // x1 = M.left + Aw + 20 = 10 + 990 + 20.
  EXPECT_EQ(1020 - 50, b.x);
}

TEST(ImageModelSetup, LoadingAndFailedImagesLeaveTheModelAlone) {
  watermark::WMDataGlobal global;
  FakeSetupInfo info;
  bool ok = true;

  WMDataImagePrimitive loading;
  // A primitive never given an image is still loading. SetupModel reports false and leaves the
  // sentinel centre and the new model's zero size.
  EXPECT_EQ((Box{-7, -7, 0, 0}), Place(loading, info, global, &ok));
  EXPECT_FALSE(ok);

  WMDataImagePrimitive failed;
  // An image without image data counts as a finished but failed load. SetupModel reports true, yet
  // still leaves the model as created.
  failed.OnImageLoaded(
      kcore::SmartPtr<kestk::Image>(new kestk::Image()));  // no pixels
  EXPECT_EQ((Box{-7, -7, 0, 0}), Place(failed, info, global, &ok));
  EXPECT_TRUE(ok);
}

TEST(ImageModelSetup, ExtremeStoredValuesSaturate) {
  watermark::WMDataGlobal global;
  // An INT_MAX margin, INT_MAX offsets and a design resolution of 1 against 1200 dpi push
  // intermediate values past int range. For each unit, the test only checks that setup still ran.
  global.left_margin = INT_MAX;
  global.resolution = 1;
  for (const auto unit :
       {WMDataImagePrimitive::eUnitPercent, WMDataImagePrimitive::eUnitAbsPixel,
        WMDataImagePrimitive::eUnitDpiPixel}) {
    SCOPED_TRACE(unit);
    WMDataImagePrimitive image;
    image.SetUnitType(unit);
    image.SetUseDeltaX(true);
    image.SetUseDeltaY(true);
    image.SetDeltaSize(kgeom::DVec2(2147483647, -2147483648.0));
    image.SetBaseOffset(kgeom::DPoint2D(2147483647, 2147483647));
    image.SetXBaseType(WMDataImagePrimitive::eXBaseCenter);
    image.OnImageLoaded(Bitmap(3, 1));
    FakeSetupInfo info;
    info.resolution = 1200.0f;
    const Box b = Place(image, info, global);
    EXPECT_NE(-7, b.x);  // set up, with saturated values
  }
}

TEST(ImageModelSetup, CallsOnlyWhatPlacementNeeds) {
  WMDataImagePrimitive image;
  image.OnImageLoaded(Bitmap(4, 4));
  FakeSetupInfo info;
  watermark::WMDataGlobal global;
  Place(image, info, global);
  // FakeSetupInfo records each query by name. Setup must ask for only these three, in this order.
  EXPECT_EQ((std::vector<std::string>{"GetPageSize", "GetResolution",
                                      "GetPrintOffset"}),
            info.calls);
  kcore::SmartPtr<kestmu::ModelBase> text(new kestmu::ModelText2D());
  // IsCompatible tells a text model apart from the image model the primitive creates itself.
  EXPECT_FALSE(image.IsCompatible(*text));
  kcore::SmartPtr<kestmu::ModelBase> own(image.CreateModel());
  EXPECT_TRUE(image.IsCompatible(*own));
  auto* model = static_cast<kestmu::ModelImage*>(own.Get());
  EXPECT_TRUE(model->IsSmooth());
  // A new image model is smooth and has every bit of its modulate colour set.
  EXPECT_EQ(0xFFFFFFFFu, model->GetModulateColor());
}

}  // namespace
