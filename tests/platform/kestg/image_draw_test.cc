// Image models and raster pages: images placed in their rectangles, their
// styles, and pages written to PNG.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "kestcontext/context2d.h"
#include "kestimg/image.h"
#include "kestmu/markup_data.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kgeom/pipeline.h"
#include "support/temp_dir.h"

namespace {

// Page size in device pixels for the model drawings; y is measured from the top in device space.
constexpr unsigned kWidth = 400;
constexpr unsigned kHeight = 300;

// An image of one row of pixels given as R, G, B, A bytes.
kcore::SmartPtr<kestimg::Image> Row(std::initializer_list<uint8_t> rgba) {
  kcore::SmartPtr<kestimg::Image> image(new kestimg::Image());
  kcore::SmartPtr<kestimg::Frame> frame = image->AddFrame();
  EXPECT_TRUE(
      frame->AllocDirect(static_cast<unsigned>(rgba.size() / 4), 1, 32));
  // The frame is 32 bits per pixel, so each group of four bytes fills one pixel of row 0, and the
  // width is the byte count divided by 4.
  std::copy(rgba.begin(), rgba.end(), frame->GetRow(0));
  return image;
}

// Red on the left half, blue on the right.
kcore::SmartPtr<kestimg::Image> RedBlue() {
  // Two pixels, so a rectangle it is drawn into splits at its centre, red on the left and blue on
  // the right.
  return Row({255, 0, 0, 255, 0, 0, 255, 255});
}

struct Page {
  std::unique_ptr<kestcontext::Context2D> context;
  kestmu::Primitives primitives;

  // Returns "r,g,b" with alpha left out; if GetPixel fails, the zero-filled buffer reads "0,0,0".
  std::string Rgb(unsigned x, unsigned y) const {
    uint8_t p[4] = {0, 0, 0, 0};
    context->GetPixel(x, y, p);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
           std::to_string(p[2]);
  }
};

// Places the model alone in a container, renders it onto an opaque white page whose window matches
// the page, and keeps the primitives so that tests can count them and read their bounds.
std::unique_ptr<Page> Draw(kestmu::ModelImage* model) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  c->AddTail(model);
  auto page = std::make_unique<Page>();
  page->context = kestcontext::Context2D::CreateImage(kWidth, kHeight, 96);
  page->context->FillPage(kgeom::Color(1, 1, 1, 1));
  kgeom::Pipeline pipeline;
  pipeline.SetWindowSize(kWidth, kHeight);
  kcore::SmartPtr<kestmu::MarkupData> data(new kestmu::MarkupData());
  data->SetModelBase(c.Get());
  data->GetPrimitives(page->primitives, pipeline, page->context.get(),
                      kestmu::kModeScreen);
  page->primitives.Render(*page->context);
  return page;
}

kestmu::ModelImage* Image(const kcore::SmartPtr<kestimg::Image>& image,
                          int32_t cx, int32_t cy, int32_t w, int32_t h) {
  auto* m = new kestmu::ModelImage();
  m->SetImage(image);
  m->SetCenter(cx, cy);
  m->SetSize(w, h);
  // Nearest-neighbour sampling by default, so the boundary between the two pixels is sharp.
  m->SetSmooth(0);
  return m;
}

TEST(ImageDrawTest, ImageFillsTheRectangleAroundItsCentreWithYUpwards) {
  // Centre (200, 100) from the bottom: device (200, 200); 100 x 60 pixels.
  auto page = Draw(Image(RedBlue(), 200, 100, 100, 60));
  ASSERT_EQ(1u, page->primitives.GetCount());
  // The centre's y of 100 is measured upwards, giving device y 300 - 100 = 200; half-sizes of 50
  // and 30 give x 150 to 250 and y 170 to 230.
  EXPECT_EQ(kgeom::DBox2D(150, 170, 250, 230), page->primitives.GetBounds(0));
  struct Case {
    unsigned x, y;
    const char* rgb;
  };
  // Points just inside each half, points just outside each edge, and (200, 100), which would be
  // the centre if y ran downwards.
  const Case kCases[] = {
      {151, 171, "255,0,0"},     {199, 229, "255,0,0"},
      {201, 200, "0,0,255"},     {248, 228, "0,0,255"},
      {148, 200, "255,255,255"}, {252, 200, "255,255,255"},
      {200, 168, "255,255,255"}, {200, 232, "255,255,255"},
      {200, 100, "255,255,255"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(c.rgb, page->Rgb(c.x, c.y));
  }
}

TEST(ImageDrawTest, ModulateColourAndAlpha) {
  struct Case {
    uint32_t argb;
    uint8_t alpha;  // of the image's only pixel
    const char* rgb;
  };
  // The pixel is yellow, 255,255,0, and the modulation multiplies it channel by channel, with
  // alpha in the top byte. 0xFF00FFFF zeroes red, giving 0,255,0. With alpha 0x80 or a pixel alpha
  // of 128, blue is the white page's 255 × 127/255 = 127, while red and green stay 255.
  const Case kCases[] = {
      {0xFFFFFFFF, 255, "255,255,0"},   {0xFF00FFFF, 255, "0,255,0"},
      {0xFFFF0000, 255, "255,0,0"},     {0x80FFFFFF, 255, "255,255,127"},
      {0xFFFFFFFF, 128, "255,255,127"}, {0x00FFFFFF, 255, "255,255,255"},
      {0xFFFFFFFF, 0, "255,255,255"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.argb << " alpha " << int{c.alpha});
    kestmu::ModelImage* m =
        Image(Row({255, 255, 0, c.alpha}), 200, 150, 50, 50);
    m->SetModulateColor(c.argb);
    EXPECT_EQ(c.rgb, Draw(m)->Rgb(200, 150));
  }
}

TEST(ImageDrawTest, ModelsThatShowNothing) {
  struct Case {
    const char* what;
    kestmu::ModelImage* model;
  };
  kcore::SmartPtr<kestimg::Image> empty(new kestimg::Image());
  kestmu::ModelImage* second_frame = Image(RedBlue(), 200, 150, 50, 50);
  second_frame->SetFrameIndex(1);
  kestmu::ModelImage* hidden = Image(RedBlue(), 200, 150, 50, 50);
  hidden->SetHidden(1);
  // No image, no frame, a frame index past the only frame, an empty or negative size, or the
  // hidden flag: each gives no primitive and leaves the page white.
  const Case kCases[] = {
      {"no image", Image(nullptr, 200, 150, 50, 50)},
      {"no frame", Image(empty, 200, 150, 50, 50)},
      {"missing frame", second_frame},
      {"zero width", Image(RedBlue(), 200, 150, 0, 50)},
      {"negative height", Image(RedBlue(), 200, 150, 50, -50)},
      {"hidden", hidden},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto page = Draw(c.model);
    EXPECT_EQ(0u, page->primitives.GetCount());
    EXPECT_EQ("255,255,255", page->Rgb(200, 150));
  }
}

// Sizes reach the int32 maximum, so half-sizes and edges far outside the page must not overflow.
TEST(ImageDrawTest, AnyRectangleDrawsExactly) {
  // The boundary between the image's two pixels stays at the rectangle's
  // centre, however large the rectangle; far-away rectangles draw nothing.
  for (const int32_t size : {100, 65536, 1000000, 2147483647}) {
    for (const bool smooth : {false, true}) {
      SCOPED_TRACE(testing::Message() << size << " smooth " << smooth);
      kestmu::ModelImage* m = Image(RedBlue(), 200, 150, size, size);
      m->SetSmooth(smooth);
      auto page = Draw(m);
      for (const unsigned x : {190u, 210u}) {
        SCOPED_TRACE(x);
        uint8_t p[4];
        ASSERT_TRUE(page->context->GetPixel(x, 150, p));
        // Nearest: the pixel on that side. Interpolated: the mix of the
        // two pixel centres, which lie a quarter of the size either side.
        double red = x < 200 ? 255 : 0;
        if (smooth) {
          // x + 0.5 is the pixel's centre, and t runs from 0 at the red pixel's centre (200 -
          // size/4) to 1 at the blue one's. For size 100 at x = 190, t = -9.5/50 + 0.5 = 0.31, so
          // red ≈ 176; for huge sizes t ≈ 0.5 on both sides.
          const double t =
              std::clamp((x + 0.5 - 200.0) / (size / 2.0) + 0.5, 0.0, 1.0);
          red = 255 * (1 - t);
        }
        EXPECT_NEAR(red, p[0], 3.0);
        EXPECT_NEAR(255 - red, p[2], 3.0);
      }
    }
  }
  // A centre at the int32 extremes still yields a primitive, but nothing of it lands on the page.
  auto far = Draw(Image(RedBlue(), 2147483647, -2147483647 - 1, 1000, 1000));
  EXPECT_EQ(1u, far->primitives.GetCount());
  EXPECT_EQ("255,255,255", far->Rgb(200, 150));
}

TEST(ImageDrawTest, ImagesWithinAPixelAndGreatlyReduced) {
  auto context = kestcontext::Context2D::CreateImage(10, 10, 96);
  context->FillPage(kgeom::Color(1, 1, 1, 1));
  kcore::SmartPtr<kestimg::Image> wide(new kestimg::Image());
  // 60000 pixels of one row, left as allocated, which reads black, squeezed into a 3 × 3 box.
  ASSERT_TRUE(wide->AddFrame()->AllocDirect(60000, 1, 24));  // black
  EXPECT_TRUE(context->DrawImage(*wide, kgeom::DBox2D(2, 2, 5, 5), 1.0f, true));
  uint8_t p[4];
  ASSERT_TRUE(context->GetPixel(3, 3, p));
  EXPECT_EQ(0, p[0]);
  // A box 0.0001 wide and a box wholly off the 10 × 10 page both make DrawImage return false.
  EXPECT_FALSE(
      context->DrawImage(*wide, kgeom::DBox2D(2, 2, 2.0001, 5), 1.0f, true));
  EXPECT_FALSE(
      context->DrawImage(*wide, kgeom::DBox2D(20, 20, 30, 30), 1.0f, true));
}

TEST(RasterPageTest, WritesPngWithStraightAlpha) {
  auto context = kestcontext::Context2D::CreateImage(64, 32, 96);
  ASSERT_NE(nullptr, context);
  // Half-transparent red over the whole page; the image then covers the right half unsmoothed.
  context->FillPage(kgeom::Color(1, 0, 0, 0.5f));
  EXPECT_TRUE(context->DrawImage(*RedBlue(), kgeom::DBox2D(32, 0, 64, 32), 1.0f,
                                 false));
  const testsupport::TempDir dir;
  const std::string path = dir.path() + "/page.png";
  std::string error;
  ASSERT_TRUE(context->WritePng(path, &error)) << error;
  kcore::SmartPtr<kestimg::Image> back = kestimg::DecodeImageFile(path, &error);
  ASSERT_FALSE(back.IsNull()) << error;
  kcore::SmartPtr<kestimg::Frame> frame = back->GetFrame(0);
  ASSERT_EQ(64u, frame->GetWidth());
  ASSERT_EQ(32u, frame->GetHeight());
  ASSERT_EQ(32u, frame->GetBitsPerPixel());
  // Straight alpha keeps red at 255 beside alpha 128, where premultiplied storage would hold 128.
  const unsigned char* row = frame->GetRow(5);
  EXPECT_EQ(
      (std::vector<int>{255, 0, 0, 128}),
      (std::vector<int>{row[0], row[1], row[2], row[3]}));  // translucent red
  // The last pixel lies in the image's blue half and is opaque.
  EXPECT_EQ((std::vector<int>{0, 0, 255, 255}),
            (std::vector<int>{row[63 * 4], row[63 * 4 + 1], row[63 * 4 + 2],
                              row[63 * 4 + 3]}));
  uint8_t p[4];
  ASSERT_TRUE(context->GetPixel(0, 5, p));
  EXPECT_EQ(128, p[3]);
  std::remove(path.c_str());

  // A failed write names the path in the error text.
  EXPECT_FALSE(
      context->WritePng(dir.path() + "/no-such-folder/page.png", &error));
  EXPECT_NE(std::string::npos, error.find("no-such-folder"));
  auto pdf =
      kestcontext::Context2D::CreatePdf(dir.path() + "/x.pdf", 10, 10, 72);
  // A PDF context has no pixels, so it writes no PNG and yields no image.
  EXPECT_FALSE(pdf->WritePng(path));
  EXPECT_TRUE(pdf->ToImage().IsNull());
}

// The PNG, written straight from the page, holds exactly the pixels that
// ToImage copies out: as RGB when every pixel is opaque, as RGBA with
// straight alpha as soon as one is not. Whether a page filled with an opaque
// colour stays opaque is known from what was drawn on it since: fills in a
// clip, translucent pictures and lines over it.
TEST(RasterPageTest, PngHoldsThePagePixelsAsRgbWhenEveryPixelIsOpaque) {
  struct Case {
    const char* name;
    // Page fill alpha; 0 leaves the page as created.
    float fill_alpha;  // 0: the page is not filled
    kgeom::DBox2D image;
    float image_alpha;
    float clipped_fill_alpha;  // 0: none; a fill inside `clip`, after all
    int colour_type;           // PNG's: 2 RGB, 6 RGBA
    // Its fractional edges leave partly covered pixels around a clipped fill.
    kgeom::DBox2D clip = kgeom::DBox2D(20.5, 10.25, 70, 50);
  };
  // An opaque white page, or a picture or clipped fill covering every pixel, gives RGB (2); one
  // row or half a row left uncovered, or any translucent layer over an unfilled page, gives RGBA
  // (6).
  const Case kCases[] = {
      {"white page", 1.0f, kgeom::DBox2D(10, 5, 60, 40), 0.7f, 0.0f, 2},
      {"covered by a picture", 0.0f, kgeom::DBox2D(0, 0, 97, 61), 1.0f, 0.0f,
       2},
      {"all but the last row covered", 0.0f, kgeom::DBox2D(0, 0, 97, 60), 1.0f,
       0.0f, 6},
      {"translucent page", 0.3f, kgeom::DBox2D(10, 5, 60, 40), 0.7f, 0.0f, 6},
      {"opaque fill inside a clip only", 0.0f, kgeom::DBox2D(10, 5, 60, 40),
       0.7f, 1.0f, 6},
      {"translucent fill in a clip on a white page", 1.0f,
       kgeom::DBox2D(10, 5, 60, 40), 0.7f, 0.5f, 6},
      {"opaque fill in a clip on a white page", 1.0f,
       kgeom::DBox2D(10, 5, 60, 40), 0.7f, 1.0f, 2},
      {"opaque fill in a clip holding the page", 0.0f,
       kgeom::DBox2D(10, 5, 60, 40), 0.7f, 1.0f, 2,
       kgeom::DBox2D(-3, -3, 100, 64)},
      {"opaque fill in a clip holding all but half a row", 0.0f,
       kgeom::DBox2D(10, 5, 60, 40), 0.7f, 1.0f, 6,
       kgeom::DBox2D(-3, -3, 100, 60.5)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto context = kestcontext::Context2D::CreateImage(97, 61, 96);
    ASSERT_NE(nullptr, context);
    if (c.fill_alpha > 0.0f)
      context->FillPage(kgeom::Color(0.2f, 0.6f, 1.0f, c.fill_alpha));
    // Smoothed: colours that are not the picture's own.
    ASSERT_TRUE(context->DrawImage(*RedBlue(), c.image, c.image_alpha, true));
    // A translucent green line crossing the page edges; over an opaque page it keeps the pixels
    // opaque, elsewhere it adds translucent ones.
    ASSERT_TRUE(context->StrokePath({{-5, 30}, {50, 2}, {102, 58}}, false,
                                    kgeom::Color(0.0f, 0.5f, 0.0f, 0.4f), 3.5,
                                    true));
    if (c.clipped_fill_alpha > 0.0f) {
      context->PushClip(c.clip);
      context->FillPage(kgeom::Color(1.0f, 0.5f, 0.0f, c.clipped_fill_alpha));
      context->PopClip();
    }
    std::string png;
    std::string error;
    ASSERT_TRUE(context->EncodePng(&png, &error)) << error;
    ASSERT_GT(png.size(), 25u);
    // Byte 25 is the IHDR colour type: an 8-byte signature, then the chunk's length and type,
    // width, height and bit depth.
    EXPECT_EQ(c.colour_type, png[25]);
    const testsupport::TempDir dir;
    const std::string path = dir.path() + "/page.png";
    ASSERT_TRUE(context->WritePng(path, &error)) << error;
    kcore::SmartPtr<kestimg::Image> from_file =
        kestimg::DecodeImageFile(path, &error);
    std::remove(path.c_str());
    ASSERT_FALSE(from_file.IsNull()) << error;

    // The reference pixels are those ToImage copies out, compared row by row with both the encoded
    // and the written PNG.
    const kcore::SmartPtr<kestimg::Image> want = context->ToImage();
    const kcore::SmartPtr<kestimg::Image> got = kestimg::DecodeImage(
        reinterpret_cast<const unsigned char*>(png.data()), png.size(), &error);
    ASSERT_FALSE(got.IsNull()) << error;
    const kestimg::Frame& w = *want->GetFrame(0);
    for (const kestimg::Frame* g :
         {got->GetFrame(0).Get(), from_file->GetFrame(0).Get()}) {
      ASSERT_EQ(97u, g->GetWidth());
      ASSERT_EQ(61u, g->GetHeight());
      kestimg::Scanline line(97, 32);
      int differing = 0;
      for (unsigned y = 0; y < 61; ++y) {
        g->GetScanline(y, line);  // alpha 255 for an RGB picture
        // Compares each row's 97 pixels of 4 bytes and counts the rows that differ, so a failure
        // shows how many rows are off.
        if (std::memcmp(line.GetData(), w.GetRow(y), 97 * 4) != 0) ++differing;
      }
      EXPECT_EQ(0, differing) << "rows differ from the page";
    }
  }
}

// The process's mapped memory (VmSize), in bytes.
uint64_t MappedBytes() {
  // If the status file cannot be read it returns 0, and the later comparison then sees 0 both
  // before and after.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmSize: %lu kB", &kib) == 1) break;
  }
  std::fclose(f);
  // VmSize is given in KiB.
  return kib * 1024;
}

TEST(RasterPageTest, LargePagesStartTransparentAndAreReleasedWithTheirContext) {
  using kestcontext::Context2D;
  // 64 MiB a page: forty left mapped would be 2.5 GiB.
  constexpr unsigned kSide = 4096;
  // Forty 4096 × 4096 pages at 4 bytes a pixel are 64 MiB each; mapped memory may grow by less
  // than 256 MiB in all.
  const uint64_t before = MappedBytes();
  for (int i = 0; i < 40; ++i) {
    auto page = Context2D::CreateImage(kSide, kSide, 96);
    ASSERT_NE(nullptr, page);
    uint8_t rgba[4] = {1, 1, 1, 1};
    ASSERT_TRUE(page->GetPixel(kSide - 1, kSide - 1, rgba));
    // A new page reads as all zero, transparent black, even at its far corner.
    EXPECT_EQ(0, rgba[0] + rgba[1] + rgba[2] + rgba[3]);
    ASSERT_TRUE(page->FillPage(kgeom::Color(1, 1, 1, 1)));
    ASSERT_TRUE(page->GetPixel(kSide / 2, kSide / 2, rgba));
    EXPECT_EQ(255, rgba[3]);
  }
  EXPECT_LT(MappedBytes(), before + (uint64_t{256} << 20));
}

TEST(RasterPageTest, WhatDrawingKeepsOfAPictureCountsWithinItsLimit) {
  // A 24-bit picture of 600 x 400 pixels, allocated within a limit that
  // leaves room for its drawing surface (4 bytes a pixel) or not: kept, the
  // surface counts with the pixels and goes with the frame; not kept, each
  // draw still draws the picture.
  constexpr unsigned kW = 600, kH = 400;
  // 600 × 400 × 3 = 720000 bytes of pixels; the drawing surface needs 960000 more.
  constexpr uint64_t kPixels = uint64_t{kW} * kH * 3;
  constexpr uint64_t kSurface = uint64_t{kW} * kH * 4;
  struct Case {
    const char* name;
    uint64_t room;  // above what frames use now
    uint64_t kept;  // what stays counted after drawing
  };
  // One byte less than both amounts leaves the surface uncounted: 720000 stays in use after
  // drawing.
  const Case kCases[] = {
      {"room for both", kPixels + kSurface, kPixels + kSurface},
      {"room for the pixels only", kPixels + kSurface - 1, kPixels},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = kestimg::GetFrameBytesInUse();
    {
      kcore::SmartPtr<kestimg::Image> image(new kestimg::Image());
      kcore::SmartPtr<kestimg::Frame> frame = image->AddFrame();
      // The limit is absolute: what frames already use plus the case's room.
      ASSERT_TRUE(frame->AllocDirectWithin(kW, kH, 24, before + c.room));
      for (unsigned y = 0; y < kH; ++y) {
        std::memset(frame->GetRow(y), 0x40, frame->GetStride());
      }
      for (int draw = 0; draw < 2; ++draw) {
        auto page = kestcontext::Context2D::CreateImage(kW, kH, 96);
        ASSERT_TRUE(
            page->DrawImage(*image, kgeom::DBox2D(0, 0, kW, kH), 1.0f, false));
        uint8_t rgba[4] = {0, 0, 0, 0};
        ASSERT_TRUE(page->GetPixel(kW / 2, kH / 2, rgba));
        EXPECT_EQ(0x40, rgba[0]);
        EXPECT_EQ(255, rgba[3]);
        // The count is the same after each of the two draws, so a kept surface is counted once.
        EXPECT_EQ(before + c.kept, kestimg::GetFrameBytesInUse());
      }
    }
    // With the frame gone, its pixels and any kept surface are no longer counted.
    EXPECT_EQ(before, kestimg::GetFrameBytesInUse());
  }
}

TEST(RasterPageTest, FactoriesRefuseWhatCannotBeDrawn) {
  using kestcontext::Context2D;
  EXPECT_EQ(nullptr, Context2D::CreateImage(0, 10, 96));
  EXPECT_EQ(nullptr, Context2D::CreateImage(10, 0, 96));
  // A 40000-pixel width, a resolution of 0 or NaN, an empty PDF path, a zero-width SVG and a
  // negative measuring resolution are all refused.
  EXPECT_EQ(nullptr, Context2D::CreateImage(40000, 10, 96));
  EXPECT_EQ(nullptr, Context2D::CreateImage(10, 10, 0.0f));
  EXPECT_EQ(nullptr, Context2D::CreateImage(10, 10, NAN));
  EXPECT_EQ(nullptr, Context2D::CreatePdf("", 10, 10, 96));
  EXPECT_EQ(nullptr, Context2D::CreateSvg("x.svg", 0, 10, 96));
  EXPECT_EQ(nullptr, Context2D::CreateMeasuring(-1.0f));
  auto measuring = Context2D::CreateMeasuring(300.0f);
  ASSERT_NE(nullptr, measuring);
  // A measuring context can be made but cannot draw, so FillPage and DrawImage return false.
  EXPECT_FALSE(measuring->CanDraw());
  EXPECT_FALSE(measuring->FillPage(kgeom::Color()));
  EXPECT_FALSE(
      measuring->DrawImage(*RedBlue(), kgeom::DBox2D(0, 0, 1, 1), 1.0f, true));
}

}  // namespace

namespace {

TEST(RasterPageTest, StrokePathDrawsLinesAndClosedShapes) {
  auto context = kestcontext::Context2D::CreateImage(40, 40, 96);
  ASSERT_NE(nullptr, context);
  const kgeom::Color red(1.0f, 0.0f, 0.0f, 1.0f);
  // A closed triangle: its closing edge from (30, 30) back to (10, 10) is
  // drawn too.
  EXPECT_TRUE(
      context->StrokePath({{10, 10}, {30, 10}, {30, 30}}, true, red, 2.0));
  uint8_t p[4];
  for (const auto& at :
       {std::pair<unsigned, unsigned>{20, 10}, {30, 20}, {20, 20}}) {
    SCOPED_TRACE(std::to_string(at.first) + "," + std::to_string(at.second));
    ASSERT_TRUE(context->GetPixel(at.first, at.second, p));
    EXPECT_GT(p[0], 200);
    EXPECT_GT(p[3], 100);
  }
  ASSERT_TRUE(context->GetPixel(15, 25, p));
  // (15, 25) is about 7 pixels from the closing diagonal y = x and farther from the other edges.
  EXPECT_EQ(0, p[3]);  // off every edge: the shape is not filled
  // Nothing to draw, and points far off the page, which are pulled in.
  EXPECT_FALSE(context->StrokePath({{1, 1}}, false, red, 1.0));
  EXPECT_FALSE(context->StrokePath({{1, 1}, {NAN, 2}}, false, red, 1.0));
  EXPECT_FALSE(context->StrokePath({{1, 1}, {5, 5}}, false, red, 0.0));
  EXPECT_TRUE(context->StrokePath({{-1e300, 35}, {1e300, 35}}, false, red, 2.0,
                                  /*dashed=*/true));
}

}  // namespace
