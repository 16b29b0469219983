// Large JPEGs: decoded at the size they are drawn, converted once for all
// draws, and held by documents as the file they came from.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "kestcontext/context2d.h"
#include "kestimg/image.h"
#include "support/temp_dir.h"

namespace {

// 2400 x 1800 (at least kestimg::kDeferredJpegPixels): smooth gradients,
// so that a reduced decode shows the same picture.
constexpr unsigned kWidth = 2400;
// With 2400 x 1800 the height is always three quarters of the width, so each expected height below
// is want_width * 3 / 4, for example 300 gives 225.
constexpr unsigned kHeight = 1800;

// The file is encoded once, on first use, into a heap string that is never freed, so every test
// and every call sees the same bytes; the quality argument is 90.
const std::string& BigJpeg() {
  static const std::string* const kJpeg = [] {
    kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
    EXPECT_TRUE(frame->AllocDirect(kWidth, kHeight, 24));
    for (unsigned y = 0; y < kHeight; ++y) {
      unsigned char* row = frame->GetRow(y);
      for (unsigned x = 0; x < kWidth; ++x) {
        // Red rises from 0 with x, green from 0 with y, and blue is a sine of x + y kept between
        // 28 and 228, so each channel changes slowly and sampled pixels can be compared across
        // decode sizes.
        row[3 * x] = static_cast<unsigned char>(x * 255 / kWidth);
        row[3 * x + 1] = static_cast<unsigned char>(y * 255 / kHeight);
        row[3 * x + 2] =
            static_cast<unsigned char>(128 + 100 * std::sin((x + y) / 150.0));
      }
    }
    auto* jpeg = new std::string();
    EXPECT_TRUE(kestimg::EncodeJpeg(*frame, 90, 96, jpeg));
    return jpeg;
  }();
  return *kJpeg;
}

// Each call decodes the file anew, so the returned image starts with no reduced decode kept from
// an earlier draw.
kcore::SmartPtr<kestimg::Image> DecodeBig() {
  const std::string& jpeg = BigJpeg();
  std::string error;
  kcore::SmartPtr<kestimg::Image> image = kestimg::DecodeImage(
      reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &error);
  EXPECT_TRUE(image) << error;
  return image;
}

// The mean absolute difference of the colours of two pages' pixels.
double MeanDifference(const kestcontext::Context2D& a,
                      const kestcontext::Context2D& b, unsigned width,
                      unsigned height) {
  // Only the three colour channels are summed; alpha is ignored. Dividing by 3 * width * height
  // gives the mean per channel on the 0..255 scale.
  double sum = 0;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint8_t p[4], q[4];
      a.GetPixel(x, y, p);
      b.GetPixel(x, y, q);
      // The bytes are promoted to int before subtracting, so the difference can be negative and
      // std::abs gives its size.
      for (int i = 0; i < 3; ++i) sum += std::abs(p[i] - q[i]);
    }
  }
  return sum / (3.0 * width * height);
}

TEST(LargeJpeg, IsDecodedAtTheSizeItIsDrawnAndInFullWhenItsPixelsAreRead) {
  const kcore::SmartPtr<kestimg::Image> image = DecodeBig();
  ASSERT_TRUE(image);
  const kestimg::Frame& frame = *image->GetFrame(0);
  EXPECT_EQ(kWidth, frame.GetWidth());
  EXPECT_EQ(kHeight, frame.GetHeight());
  // The frame keeps the encoded file byte for byte, which the PDF test relies on when it searches
  // the document for these bytes.
  ASSERT_TRUE(frame.GetEncodedJpeg());
  EXPECT_EQ(BigJpeg(), std::string(frame.GetEncodedJpeg()->bytes.begin(),
                                   frame.GetEncodedJpeg()->bytes.end()));
  EXPECT_TRUE(frame.GetEncodedJpeg()->embeddable);

  struct Case {
    double width, height;
    unsigned want_width;  // of the picture drawn
  };
  // Decodes come in steps of 300 pixels, an eighth of 2400, and each case takes the smallest step
  // that is not smaller than the box: 301 wide needs 600, and 1700 needs 1800. Beyond 2100 (7/8),
  // and for a NaN width, the full frame is used. The cases share one frame and run in order, so
  // the 100 x 100 case gets the 600 decode made for the case before it.
  const Case kCases[] = {
      {300, 225, 300},     // 1/8
      {301, 200, 600},     // one side more than 1/8: 2/8
      {100, 100, 600},     // the larger decode kept serves smaller sizes
      {1700, 10, 1800},    // 6/8
      {2101, 10, kWidth},  // more than 7/8: the frame itself
      {NAN, 10, kWidth},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const kcore::SmartPtr<kestimg::Frame> drawn =
        frame.GetForDrawing(c.width, c.height);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(c.want_width, drawn->GetWidth());
    // For example 600 gives 600 * 1800 / 2400 = 450.
    EXPECT_EQ(c.want_width * kHeight / kWidth, drawn->GetHeight());
  }
  // The reduced picture is the full one, smaller.
  const kcore::SmartPtr<kestimg::Image> fresh = DecodeBig();
  // A fresh image is needed because `frame` already holds larger decodes, which would be reused
  // for a 10 x 10 draw. The fresh image yields the 1/8 decode, 300 x 225.
  const kcore::SmartPtr<kestimg::Frame> reduced =
      fresh->GetFrame(0)->GetForDrawing(10, 10);
  ASSERT_EQ(300u, reduced->GetWidth());
  for (const unsigned x : {10u, 150u, 290u}) {
    for (const unsigned y : {10u, 100u, 215u}) {
      const unsigned char* small = reduced->GetRow(y) + 3 * x;
      // A pixel of the 1/8 decode covers an 8 x 8 block of the full frame, so it is compared with
      // that block's centre. For example (150, 100) maps to (1204, 804). The tolerance of 8 allows
      // for the loss in the JPEG coding.
      const unsigned char* full = frame.GetRow(8 * y + 4) + 3 * (8 * x + 4);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(full[i], small[i], 8);
    }
  }
}

TEST(LargeJpeg, DrawnSmallKeepsItsLook) {
  const kcore::SmartPtr<kestimg::Image> image = DecodeBig();
  ASSERT_TRUE(image);
  // The same picture from its full pixels, as every frame was drawn before.
  kcore::SmartPtr<kestimg::Image> full(new kestimg::Image());
  // The copy is built from pixel rows alone, so drawing it starts from the full 2400 x 1800
  // pixels.
  kcore::SmartPtr<kestimg::Frame> copy = full->AddFrame();
  ASSERT_TRUE(copy->AllocDirect(kWidth, kHeight, 24));
  for (unsigned y = 0; y < kHeight; ++y)
    copy->PutScanline(y, image->GetFrame(0)->GetRow(y));

  // The box is 300 x 225, exactly an eighth of the image, so the deferred image is drawn from its
  // 1/8 decode.
  const kgeom::DBox2D rect(20, 10, 320, 235);
  auto reduced_page = kestcontext::Context2D::CreateImage(340, 250, 96);
  auto full_page = kestcontext::Context2D::CreateImage(340, 250, 96);
  for (auto* page : {reduced_page.get(), full_page.get()})
    page->FillPage(kgeom::Color(1, 1, 1, 1));
  ASSERT_TRUE(reduced_page->DrawImage(*image, rect, 1.0f, true));
  ASSERT_TRUE(full_page->DrawImage(*full, rect, 1.0f, true));
  // On average, each channel of the two pages may differ by less than 2 of 255.
  EXPECT_LT(MeanDifference(*reduced_page, *full_page, 340, 250), 2.0);
}

// The frame's pixels are replaced before each draw. Going red, blue and back to red shows that no
// draw reuses what was prepared for an earlier one. The 2 x 1 frame is stretched over 8 x 8, and
// both its pixels have the same colour, so pixel (4, 4) must show that colour.
TEST(FrameDrawing, ADrawAfterThePixelsChangedShowsTheNewPixels) {
  kcore::SmartPtr<kestimg::Image> image(new kestimg::Image());
  kcore::SmartPtr<kestimg::Frame> frame = image->AddFrame();
  ASSERT_TRUE(frame->AllocDirect(2, 1, 24));
  const unsigned char red[] = {255, 0, 0, 255, 0, 0};
  const unsigned char blue[] = {0, 0, 255, 0, 0, 255};
  auto context = kestcontext::Context2D::CreateImage(8, 8, 96);
  for (const unsigned char* row : {red, blue, red}) {
    frame->PutScanline(0, row);
    ASSERT_TRUE(
        context->DrawImage(*image, kgeom::DBox2D(0, 0, 8, 8), 1.0f, false));
    uint8_t p[4];
    ASSERT_TRUE(context->GetPixel(4, 4, p));
    EXPECT_EQ(row[0], p[0]);
    EXPECT_EQ(row[2], p[2]);
  }
}

TEST(LargeJpeg, APdfHoldsTheJpegFileItself) {
  const kcore::SmartPtr<kestimg::Image> image = DecodeBig();
  ASSERT_TRUE(image);
  const testsupport::TempDir dir;
  const std::string path = dir.path() + "/jpeg_page.pdf";
  {
    // The page is 2480 x 3508 at 300 dpi. The image is drawn twice, with different boxes and
    // opacities.
    auto pdf = kestcontext::Context2D::CreatePdf(path, 2480, 3508, 300);
    ASSERT_NE(nullptr, pdf);
    // Twice: the file is held once.
    ASSERT_TRUE(pdf->DrawImage(*image, kgeom::DBox2D(100, 100, 2100, 1600),
                               1.0f, true));
    // The second draw, at half opacity, must still refer to the same embedded file and not add
    // another copy.
    ASSERT_TRUE(pdf->DrawImage(*image, kgeom::DBox2D(100, 1700, 1100, 2450),
                               0.5f, true));
    std::string error;
    ASSERT_TRUE(pdf->Finish(&error)) << error;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)),
                        std::istreambuf_iterator<char>());
  // The file is removed once it has been read, so nothing is left behind even when a check below
  // fails.
  std::remove(path.c_str());
  const std::string& jpeg = BigJpeg();
  const size_t at = pdf.find(jpeg);
  EXPECT_NE(std::string::npos, at);
  // Searching again from just after the first match shows that the file's bytes occur only once.
  EXPECT_EQ(std::string::npos, pdf.find(jpeg, at + 1));
  // At most a tenth more than the JPEG is allowed for the PDF's own structure, which leaves no
  // room for a second copy of the picture's pixels.
  EXPECT_LT(pdf.size(), jpeg.size() + jpeg.size() / 10);
}

}  // namespace
