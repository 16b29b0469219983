// watermark stamp on PDF documents and pictures that the tests make: what
// is kept of the input, where the watermark lands, and the failures that
// must leave no output.

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kestimg/jpeg_encoding.h"
#include "support/photo.h"
#include "test_pdf.h"
#include "test_pictures.h"
#include "tools/watermark/stamp/picture_header.h"

namespace {

using stamptest::PageInfo;
using stamptest::TestPage;
using tooltest::CommandResult;
using tooltest::RunCommand;
using tooltest::TempDir;

// Runs the watermark program end to end in a TempDir on PDF pages and on PNG and JPEG pictures
// that the tests build, then checks the files it writes, its status, and its standard output and
// error. kFixed pins the user and time options that StampArgs appends, so every run stamps the
// same values. Placement is checked against the position the program's own models command reports,
// through ModelCentre, and colour by counting red pixels with IsRed. Pictures are compared through
// kestimg decoding and the picture header reader, and failures by their status, their message
// naming the input, and a folder listing that must not change.
const std::string kFixed[] = {"--user", "ada", "--time", "2024-03-01T10:30:00"};

std::string Definition() {
  // WM_STAMP_TEST_DATA is a build-time macro naming the folder of test data.
  return std::string(WM_STAMP_TEST_DATA) + "/stamp.ini";
}

// The definition with the watermark printed first (under the content).
std::string UnderDefinition(const TempDir& dir) {
  std::string text = tooltest::ReadFile(Definition());
  const std::string key = "wmprintfirst=false";
  // If the key is not in the definition, find returns npos and replace throws std::out_of_range,
  // which ends the test.
  text.replace(text.find(key), key.size(), "wmprintfirst=true");
  const std::string path = dir.path() + "/under.ini";
  tooltest::WriteFile(path, text);
  return path;
}

std::vector<std::string> StampArgs(std::vector<std::string> rest) {
  std::vector<std::string> args = {"stamp"};
  args.insert(args.end(), rest.begin(), rest.end());
  // The fixed options go after every positional argument and option the caller gives.
  args.insert(args.end(), std::begin(kFixed), std::end(kFixed));
  return args;
}

// Red, as the definition draws its text, on a rendered page.
bool IsRed(const unsigned char* p) {
  // A pixel counts when its first byte is high and the other two are low, so black, white and gray
  // never pass.
  return p[0] > 150 && p[1] < 110 && p[2] < 110;
}

int RedPixels(const stamptest::Raster& r, unsigned x0, unsigned y0, unsigned x1,
              unsigned y1) {
  int n = 0;
  // The rectangle is half-open ([x0, x1) by [y0, y1)) and clipped to the raster, so bounds past
  // the edge are safe.
  for (unsigned y = y0; y < y1 && y < r.height; ++y) {
    for (unsigned x = x0; x < x1 && x < r.width; ++x) n += IsRed(r.At(x, y));
  }
  return n;
}

// The centre of the text model that `watermark models` places on a
// printed document page of `width` x `height` pixels at 72 dpi, in pixels
// from the top left.
void ModelCentre(double width, double height, double* x, double* y) {
  TempDir dir;
  // At 72 dpi one pixel is one point, so the position models reports can be compared directly with
  // pdftotext's coordinates in points; the size is rounded to whole pixels.
  std::vector<std::string> args = {
      "models",
      Definition(),
      "--scene",
      "document",
      "--print",
      "--size",
      std::to_string(static_cast<int>(std::lround(width))) + "x" +
          std::to_string(static_cast<int>(std::lround(height))),
      "--dpi",
      "72",
      "--file",
      "doc.pdf"};
  args.insert(args.end(), std::begin(kFixed), std::end(kFixed));
  const CommandResult r = RunCommand(args, dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<std::string> xs = tooltest::JsonScalars(r.out, "x");
  const std::vector<std::string> ys = tooltest::JsonScalars(r.out, "y");
  // Exactly one model must be placed. A failing ASSERT returns from this helper only, leaving the
  // caller's zeros in place, so its EXPECT_NEAR checks then fail.
  ASSERT_EQ(1u, xs.size()) << r.out;
  *x = std::strtod(xs[0].c_str(), nullptr);
  *y = std::lround(height) - std::strtod(ys[0].c_str(), nullptr);
}

TEST(StampPdf, KeepsEveryPageAndPutsTheMarkWhereThePlacementRulesSay) {
  TempDir dir;
  const std::string input = dir.path() + "/doc.pdf";
  std::vector<TestPage> pages(4);
  pages[0].text = "Portrait page with a link";
  pages[0].link = "https://example.org/manual";
  pages[1].width = 792;  // landscape Letter
  pages[1].height = 612;
  pages[1].text = "Landscape page";
  pages[2].rotate = 90;  // A4 shown sideways
  pages[2].text = "Turned page";
  pages[3].width = 700;  // shows only its crop box, of A4's size
  pages[3].height = 900;
  pages[3].crop[0] = 60;
  pages[3].crop[1] = 40;
  pages[3].crop[2] = 655;
  pages[3].crop[3] = 882;
  pages[3].text = "Cropped page";
  stamptest::WriteTestPdf(input, pages);

  const CommandResult r = RunCommand(
      StampArgs({Definition(), "doc.pdf", "--dpi", "72"}), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  const std::string output = dir.path() + "/doc-stamped.pdf";
  // Standard output lists each written file, one per line.
  EXPECT_EQ("doc-stamped.pdf\n", r.out);

  const std::vector<PageInfo> before = stamptest::ReadPageInfo(input);
  const std::vector<PageInfo> after = stamptest::ReadPageInfo(output);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(before[i].width, after[i].width);
    EXPECT_EQ(before[i].height, after[i].height);
    EXPECT_EQ(before[i].rotate, after[i].rotate);
    EXPECT_EQ(before[i].link_uris, after[i].link_uris);
    const std::string text =
        stamptest::PageText(output, static_cast<int>(i) + 1);
    EXPECT_NE(std::string::npos, text.find(pages[i].text)) << text;
    EXPECT_NE(std::string::npos, text.find("STAMPMARK doc.pdf")) << text;

    // The page as shown: sideways for /Rotate 90.
    const bool sideways = pages[i].rotate == 90;
    // A crop box is set only when its right edge is non-zero; for page 4 the shown size comes to
    // 655 - 60 = 595 by 882 - 40 = 842.
    const bool cropped = pages[i].crop[2] != 0;
    const double w =
        cropped ? pages[i].crop[2] - pages[i].crop[0] : pages[i].width;
    const double h =
        cropped ? pages[i].crop[3] - pages[i].crop[1] : pages[i].height;
    const double shown_w = sideways ? h : w;
    const double shown_h = sideways ? w : h;
    double want_x = 0, want_y = 0;
    ModelCentre(shown_w, shown_h, &want_x, &want_y);
    // For page 4 this adds 60 to x and 900 - 882 = 18 to y, moving the position from the crop
    // box's corner to the media box's.
    if (cropped) {  // pdftotext measures from the media box's corner
      want_x += pages[i].crop[0];
      want_y += pages[i].height - pages[i].crop[3];
    }
    double box[4];
    ASSERT_TRUE(
        stamptest::WordBox(output, static_cast<int>(i) + 1, "STAMPMARK", box));
    double end[4];
    ASSERT_TRUE(
        stamptest::WordBox(output, static_cast<int>(i) + 1, "doc.pdf", end));
    // The text's block is centred on the model's position; its words'
    // boxes are a little shorter than the block (no line gap).
    EXPECT_NEAR(want_x, (box[0] + end[2]) / 2, 2.0);
    EXPECT_NEAR(want_y, (box[1] + box[3]) / 2, 3.0);
    // Upright: the words run from left to right as the page is shown.
    EXPECT_LT(box[2], end[0]);
    EXPECT_NEAR(box[1], end[1], 1.0);
  }
  // qpdf --check exits with 0 only when it finds no structural error in the output.
  EXPECT_EQ(0,
            std::system(("qpdf --check '" + output + "' >/dev/null").c_str()));
}

TEST(StampPdf, PrintedFirstGoesUnderTheContent) {
  TempDir dir;
  const std::string input = dir.path() + "/doc.pdf";
  std::vector<TestPage> pages(1);
  // Black over the bottom right corner, where the mark stands.
  pages[0].black[0] = 200;
  pages[0].black[1] = 0;
  pages[0].black[2] = 595;
  pages[0].black[3] = 150;
  stamptest::WriteTestPdf(input, pages);
  struct Case {
    const char* what;
    std::string definition;
    bool visible;
  };
  const Case kCases[] = {{"over", Definition(), true},
                         {"under", UnderDefinition(dir), false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string output = std::string(c.what) + ".pdf";
    const CommandResult r = RunCommand(
        StampArgs({c.definition, "doc.pdf", "-o", output, "--dpi", "72"}),
        dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    const stamptest::Raster page =
        stamptest::RenderPage(dir.path() + "/" + output, 1, 72);
    // 595 pixels wide at 72 dpi means the page was rendered one pixel per point, so raster rows
    // 842 - 150 to 842 are the black area.
    ASSERT_EQ(595u, page.width);
    // Under the black box (the page's bottom 150 points).
    EXPECT_EQ(c.visible, RedPixels(page, 200, 842 - 150, 595, 842) > 20);
    // The text is extractable either way.
    EXPECT_NE(
        std::string::npos,
        stamptest::PageText(dir.path() + "/" + output, 1).find("STAMPMARK"));
  }
}

TEST(StampPdf, RefusedInputsFailWithStatusTwoAndLeaveNoOutput) {
  TempDir dir;
  std::vector<TestPage> pages(1);
  pages[0].text = "Secret";
  stamptest::WriteTestPdf(dir.path() + "/locked.pdf", pages, "user", "owner");
  stamptest::WriteTestPdf(dir.path() + "/good.pdf", pages);
  const std::string good = tooltest::ReadFile(dir.path() + "/good.pdf");
  tooltest::WriteFile(dir.path() + "/truncated.pdf",
                      good.substr(0, good.size() / 2));
  tooltest::WriteFile(dir.path() + "/garbage.pdf",
                      "%PDF-1.7\n" + std::string(3000, 'x'));
  struct Case {
    const char* input;
    const char* reason;
  };
  const Case kCases[] = {
      {"locked.pdf", "it is encrypted and needs a password"},
      {"truncated.pdf", ""},
      {"garbage.pdf", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const std::vector<std::string> before = dir.List();
    const CommandResult r =
        RunCommand(StampArgs({Definition(), c.input}), dir.path());
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find(std::string("watermark: ") + c.input + ": "))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
    // The same listing before and after shows that a refused input leaves no output and no
    // temporary file.
    EXPECT_EQ(before, dir.List());
  }
}

TEST(StampPdf, WithoutThePdfModuleFailsSayingSoAndLeavesNoOutput) {
  // The plug-in alone in a folder of its own, found there first: the
  // command looks for the PDF module beside it and finds none.
  TempDir dir;
  ASSERT_EQ(0, ::mkdir((dir.path() + "/lib").c_str(), 0700));
  // The copy is named after the plug-in's soname, so the dynamic loader finds this copy in the
  // search path set below before any other.
  tooltest::WriteFile(dir.path() + "/lib/" WM_PLUGIN_SONAME_FILE,
                      tooltest::ReadFile(WM_PLUGIN_FILE));
  std::vector<TestPage> pages(1);
  pages[0].text = "Plain";
  stamptest::WriteTestPdf(dir.path() + "/in.pdf", pages);
  const std::vector<std::string> before = dir.List();
  const char* old_path = std::getenv("LD_LIBRARY_PATH");
  // Copied before setenv because setenv may invalidate the pointer getenv returned.
  const std::string kept = old_path != nullptr ? old_path : "";
  ::setenv("LD_LIBRARY_PATH", (dir.path() + "/lib").c_str(), 1);
  const CommandResult r = RunCommand(
      StampArgs({Definition(), "in.pdf", "-o", "out.pdf"}), dir.path());
  // The old search path is restored, or removed if there was none, so later tests run with the
  // environment they started with.
  if (old_path != nullptr) {
    ::setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
  } else {
    ::unsetenv("LD_LIBRARY_PATH");
  }
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("in.pdf: cannot load the PDF module"))
      << r.err;
  EXPECT_EQ(before, dir.List());
}

// A picture of `width` x `height`: a gray gradient, its left half
// transparent when `alpha`.
kcore::SmartPtr<kestimg::Frame> Picture(unsigned width, unsigned height,
                                        bool alpha) {
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  EXPECT_TRUE(frame->AllocDirect(width, height, alpha ? 32 : 24));
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = frame->GetRow(y);
    for (unsigned x = 0; x < width; ++x) {
      unsigned char* p = row + x * (alpha ? 4 : 3);
      // A gradient from black at the left edge toward white; for a width of 300, x = 150 gives
      // 127.
      p[0] = p[1] = p[2] = static_cast<unsigned char>(x * 255 / width);
      // Pixels in the left half, x < width / 2, are wholly transparent and the right half is
      // opaque.
      if (alpha) p[3] = x < width / 2 ? 0 : 255;
    }
  }
  return frame;
}

kcore::SmartPtr<kestimg::Frame> Decoded(const std::string& path) {
  std::string error;
  const auto image = kestimg::DecodeImageFile(path, &error);
  // EXPECT records a failed decode but still returns a null frame, so the caller's ASSERT ends the
  // test.
  EXPECT_TRUE(image) << error;
  return image ? image->GetFrame(0) : nullptr;
}

TEST(StampPicture, KeepsSizeFormatResolutionAndTransparency) {
  TempDir dir;
  std::string png;
  ASSERT_TRUE(kestimg::EncodePng(*Picture(300, 200, true), 6, &png));
  // 150 dpi: 5906 pixels per metre.
  tooltest::WriteFile(
      dir.path() + "/clear.png",
      wmtool::WithPngChunks(png, {stamptest::PhysChunk(5906, 5906, 1)}));
  std::string jpeg;
  ASSERT_TRUE(kestimg::EncodeJpeg(*Picture(320, 240, false), 95, 300, &jpeg));
  tooltest::WriteFile(dir.path() + "/photo.jpg", jpeg);
  ASSERT_TRUE(kestimg::EncodePng(*Picture(64, 48, false), 6, &png));
  tooltest::WriteFile(dir.path() + "/opaque.png", png);
  // A photo shown turned clockwise: stamped and written as shown.
  tooltest::WriteFile(dir.path() + "/turned.jpg",
                      stamptest::WithExifOrientation(jpeg, 6, false));

  const CommandResult r = RunCommand(
      StampArgs({Definition(), "clear.png", "photo.jpg", "opaque.png",
                 "turned.jpg", "--jobs", "2", "--quality", "80"}),
      dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  struct Case {
    const char* output;
    unsigned width, height, bits;
    double dpi;
  };
  // The PNG without a density chunk reads as 0 dpi; the turned photo comes out 240 x 320, as it is
  // shown; and every output reports orientation 1.
  const Case kCases[] = {{"clear-stamped.png", 300, 200, 32, 150},
                         {"photo-stamped.jpg", 320, 240, 24, 300},
                         {"opaque-stamped.png", 64, 48, 24, 0},
                         {"turned-stamped.jpg", 240, 320, 24, 300}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.output);
    EXPECT_NE(std::string::npos, r.out.find(std::string(c.output) + "\n"));
    const std::string path = dir.path() + "/" + c.output;
    const auto frame = Decoded(path);
    ASSERT_TRUE(frame);
    EXPECT_EQ(c.width, frame->GetWidth());
    EXPECT_EQ(c.height, frame->GetHeight());
    EXPECT_EQ(c.bits, frame->GetBitsPerPixel());
    EXPECT_EQ(c.dpi, wmtool::ReadPictureDensity(path));
    EXPECT_EQ(1, wmtool::ReadJpegOrientation(path));
  }
  // The quality asked for, not the input's 95.
  const wmtool::PictureHeader photo =
      wmtool::ReadPictureHeader(dir.path() + "/photo-stamped.jpg");
  ASSERT_TRUE(photo.jpeg.luma_table && photo.jpeg.chroma_table);
  EXPECT_EQ(80, kestimg::EstimateJpegQuality(*photo.jpeg.luma_table,
                                             &*photo.jpeg.chroma_table));
  // The PNG: transparent where it was, untouched away from the mark, and
  // red in the middle, where the image page centres its text.
  const auto stamped = Decoded(dir.path() + "/clear-stamped.png");
  const auto original = Decoded(dir.path() + "/clear.png");
  ASSERT_TRUE(stamped && original);
  EXPECT_EQ(0, stamped->GetRow(10)[10 * 4 + 3]);
  // (The colour of a pixel that is wholly transparent is not kept.)
  const size_t opaque_half = 150 * 4;
  // Row 190 lies away from the mark, so its opaque half must match the input byte for byte.
  EXPECT_EQ(0, std::memcmp(original->GetRow(190) + opaque_half,
                           stamped->GetRow(190) + opaque_half,
                           stamped->GetStride() - opaque_half));
  int red = 0;
  // A 100 x 20 window around the picture's centre, at (150, 100).
  for (unsigned y = 90; y < 110; ++y) {
    for (unsigned x = 100; x < 200; ++x)
      red += IsRed(stamped->GetRow(y) + x * 4);
  }
  EXPECT_GT(red, 20);
}

// The quality that a JPEG's tables stand for.
int QualityOf(const wmtool::PictureHeader& h) {
  // Returns 0 when there is no luma table; the chroma table is passed only when the picture has
  // one.
  if (!h.jpeg.luma_table) return 0;
  return kestimg::EstimateJpegQuality(
      *h.jpeg.luma_table,
      h.jpeg.chroma_table ? &*h.jpeg.chroma_table : nullptr);
}

TEST(StampPicture, JpegWrittenAsItCameIn) {
  TempDir dir;
  const auto photo = testsupport::Photo(320, 240);
  struct Input {
    const char* name;
    kestimg::JpegEncoding e;
  };
  std::vector<Input> inputs(3);
  // A photo shown turned, with a profile of two segments.
  inputs[0].name = "turned.jpg";
  inputs[0].e.quality = 60;
  // The first component is sampled twice as often across as the others.
  inputs[0].e.sampling = {{2, 1, 1}, {1, 1, 1}};
  inputs[0].e.density = {0, 72, 72};
  inputs[0].e.exif = stamptest::ExifBlock(6, true);
  // A 70000-byte profile is larger than one JPEG segment can carry, so it has to be split.
  inputs[0].e.icc_profile = stamptest::IccProfile("RGB ", 70000);
  // A camera's: EXIF without JFIF, upright.
  inputs[1].name = "camera.jpg";
  inputs[1].e.quality = 85;
  inputs[1].e.sampling = {{1, 1, 1}, {1, 1, 1}};
  inputs[1].e.jfif = false;
  inputs[1].e.progressive = true;
  inputs[1].e.exif = stamptest::ExifBlock(1, false);
  inputs[2].name = "per-cm.jpg";
  inputs[2].e.quality = 95;
  // Density unit 2 is dots per centimetre in JFIF, and x and y differ, so both the unit and the
  // unequal values must survive.
  inputs[2].e.density = {2, 118, 59};
  std::vector<std::string> args = {Definition(), "gray.jpg", "--jobs", "2"};
  for (const Input& in : inputs) {
    std::string jpeg;
    ASSERT_TRUE(kestimg::EncodeJpeg(*photo, in.e, &jpeg));
    tooltest::WriteFile(dir.path() + "/" + in.name, jpeg);
    args.push_back(in.name);
  }
  // A gray photo whose profile is for gray pixels, which the stamped
  // picture (red on gray) no longer is.
  tooltest::WriteFile(
      dir.path() + "/gray.jpg",
      stamptest::GrayJpeg(160, 120, stamptest::IccProfile("GRAY", 132)));

  const CommandResult r = RunCommand(StampArgs(args), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    std::string out = in.name;
    // Inserts the suffix before the last four characters, which assumes a ".jpg" name.
    out.insert(out.size() - 4, "-stamped");
    const wmtool::PictureHeader h =
        wmtool::ReadPictureHeader(dir.path() + "/" + out);
    EXPECT_EQ(in.e.quality, QualityOf(h));
    EXPECT_EQ(in.e.sampling.h, h.jpeg.sampling.h);
    EXPECT_EQ(in.e.sampling.v, h.jpeg.sampling.v);
    EXPECT_EQ(in.e.progressive, h.jpeg.progressive);
    EXPECT_EQ(in.e.jfif, h.jpeg.jfif);
    EXPECT_EQ(in.e.density.unit, h.jpeg.density.unit);
    EXPECT_EQ(in.e.density.x, h.jpeg.density.x);
    EXPECT_EQ(in.e.density.y, h.jpeg.density.y);
    EXPECT_EQ(in.e.icc_profile, h.jpeg.icc_profile);
    // Upright now, and saying so; the rest of the EXIF block as it was.
    EXPECT_EQ(wmtool::WithExifOrientation(in.e.exif, 1), h.jpeg.exif);
  }
  // Turned upright.
  const auto turned = Decoded(dir.path() + "/turned-stamped.jpg");
  ASSERT_TRUE(turned);
  EXPECT_EQ(240u, turned->GetWidth());
  EXPECT_EQ(320u, turned->GetHeight());
  // Huffman tables made for the picture, where the input had the standard
  // ones.
  std::string input;
  // Encoded again with the same settings, since this run's first input is the file that was
  // stamped.
  ASSERT_TRUE(kestimg::EncodeJpeg(*photo, inputs[0].e, &input));
  EXPECT_TRUE(stamptest::HasStandardHuffmanTables(input));
  EXPECT_FALSE(stamptest::HasStandardHuffmanTables(
      tooltest::ReadFile(dir.path() + "/turned-stamped.jpg")));
  // The gray photo: its profile left out, saying so; at its own quality.
  const wmtool::PictureHeader gray =
      wmtool::ReadPictureHeader(dir.path() + "/gray-stamped.jpg");
  // The stamped gray photo is written with three components because the red mark adds colour.
  EXPECT_EQ(3, gray.jpeg.components);
  EXPECT_EQ("", gray.jpeg.icc_profile);
  EXPECT_EQ(75, QualityOf(gray));
  // The warning goes to standard error while the command still exits 0.
  EXPECT_NE(std::string::npos,
            r.err.find("gray.jpg: its colour profile is for gray pixels"))
      << r.err;
}

TEST(StampPicture, PngKeepsItsColourAndDensityChunks) {
  TempDir dir;
  std::string png;
  ASSERT_TRUE(kestimg::EncodePng(*Picture(120, 80, false), 6, &png));
  const wmtool::PngChunk gama{"gAMA", std::string("\0\0\xB1\x8F", 4)};
  const wmtool::PngChunk chrm{"cHRM", std::string(32, '\x10')};
  const wmtool::PngChunk srgb{"sRGB", std::string(1, '\0')};
  const wmtool::PngChunk rgb_profile =
      stamptest::IccpChunk(stamptest::IccProfile("RGB ", 132));
  // pHYs with unit 0 gives only an aspect ratio, not a density.
  const wmtool::PngChunk aspect = stamptest::PhysChunk(1, 2, 0);
  tooltest::WriteFile(
      dir.path() + "/rgb.png",
      wmtool::WithPngChunks(png, {rgb_profile, gama, chrm, aspect}));
  tooltest::WriteFile(
      dir.path() + "/gray.png",
      wmtool::WithPngChunks(
          stamptest::GrayPng(120, 80),
          {stamptest::IccpChunk(stamptest::IccProfile("GRAY", 132)), srgb,
           gama}));

  const CommandResult r =
      RunCommand(StampArgs({Definition(), "rgb.png", "gray.png"}), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  struct Case {
    const char* output;
    std::vector<wmtool::PngChunk> want;
  };
  // The RGB picture keeps all four chunks in their order; the gray one loses only its profile,
  // which the warning on standard error explains.
  const Case kCases[] = {{"rgb-stamped.png", {rgb_profile, gama, chrm, aspect}},
                         {"gray-stamped.png", {srgb, gama}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.output);
    const wmtool::PictureHeader h =
        wmtool::ReadPictureHeader(dir.path() + "/" + c.output);
    ASSERT_EQ(c.want.size(), h.png_chunks.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(c.want[i].type, h.png_chunks[i].type);
      EXPECT_EQ(c.want[i].data, h.png_chunks[i].data);
    }
    EXPECT_TRUE(Decoded(dir.path() + "/" + c.output));
  }
  EXPECT_NE(std::string::npos,
            r.err.find("gray.png: its colour profile is for gray pixels"))
      << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("rgb.png")) << r.err;
}

TEST(StampCommand, ParallelInputsGoOnPastAFailure) {
  TempDir dir;
  std::vector<TestPage> pages(1);
  pages[0].text = "Body";
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    stamptest::WriteTestPdf(dir.path() + "/" + name, pages);
  }
  stamptest::WriteTestPdf(dir.path() + "/locked.pdf", pages, "u", "o");
  ::mkdir((dir.path() + "/out").c_str(), 0755);
  const CommandResult r =
      RunCommand(StampArgs({Definition(), "a.pdf", "locked.pdf", "b.pdf",
                            "c.pdf", "--out-dir", "out", "--jobs", "3"}),
                 dir.path());
  // One failed input makes the whole command exit 2, while the other inputs are still written.
  EXPECT_EQ(2, r.status);
  // One line for the one failure, whole.
  EXPECT_EQ(0u, r.err.find("watermark: locked.pdf: ")) << r.err;
  // The only newline is the last character, so standard error carries exactly one whole line.
  EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << r.err;
  TempDir listing;
  const std::vector<std::string> want = {"a.pdf", "b.pdf", "c.pdf"};
  std::vector<std::string> written;
  for (const std::string& name : want) {
    const std::string path = dir.path() + "/out/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) written.push_back(name);
    // Each written output is listed under the --out-dir path given, with the input's own name.
    EXPECT_NE(std::string::npos, r.out.find("out/" + name + "\n")) << r.out;
    EXPECT_NE(std::string::npos,
              stamptest::PageText(path, 1).find("STAMPMARK " + name));
  }
  EXPECT_EQ(want, written);
}

TEST(StampCommand, InPlaceReplacesTheInputWhole) {
  TempDir dir;
  std::vector<TestPage> pages(2);
  pages[0].text = "First";
  pages[1].text = "Second";
  stamptest::WriteTestPdf(dir.path() + "/doc.pdf", pages);
  const CommandResult r = RunCommand(
      StampArgs({Definition(), "doc.pdf", "--in-place"}), dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  // Only doc.pdf is left, so no temporary or backup file remains beside it.
  EXPECT_EQ(std::vector<std::string>{"doc.pdf"}, dir.List());
  EXPECT_EQ(2u, stamptest::ReadPageInfo(dir.path() + "/doc.pdf").size());
  EXPECT_NE(std::string::npos,
            stamptest::PageText(dir.path() + "/doc.pdf", 2).find("STAMPMARK"));
}

TEST(StampCommand, DefinitionFromStandardInputOutputToStandardOutput) {
  TempDir dir;
  std::string png;
  ASSERT_TRUE(kestimg::EncodePng(*Picture(120, 80, false), 6, &png));
  tooltest::WriteFile(dir.path() + "/p.png", png);
  // "-" as the definition reads it from standard input, and "-o -" sends the picture to standard
  // output.
  const CommandResult r = tooltest::RunCommandWithInput(
      StampArgs({"-", "p.png", "-o", "-"}), dir.path(), Definition());
  ASSERT_EQ(0, r.status) << r.err;
  // The output begins with the PNG signature, so nothing else is written to standard output before
  // it.
  ASSERT_EQ(0u, r.out.find("\x89PNG"));
  std::string error;
  const auto image =
      kestimg::DecodeImage(reinterpret_cast<const unsigned char*>(r.out.data()),
                           r.out.size(), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(120u, image->GetFrame(0)->GetWidth());
  // Nothing is left behind: no output file, no copy of standard input.
  EXPECT_EQ(std::vector<std::string>{"p.png"}, dir.List());
}

TEST(RenderTransparent, NoPageUnderTheDrawing) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool transparent;
  };
  const Case kCases[] = {
      {"png", {"--format", "png"}, false},
      {"png, transparent", {"--format", "png", "--transparent"}, true},
      {"pdf, transparent", {"--format", "pdf", "--transparent"}, true},
      {"pdf", {"--format", "pdf"}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"render", "--size", "200x100", "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult r = RunCommand(args, dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    std::string png = r.out;
    // c.args[1] is the value given to --format.
    if (c.args[1] == "pdf") {
      // Drawn without paper: what the page leaves bare stays clear.
      tooltest::WriteFile(dir.path() + "/page.pdf", r.out);
      // pdftocairo -transp renders without a white background, so a page that draws nothing in the
      // corner shows up as alpha 0.
      png = stamptest::Output("pdftocairo -q -png -transp -singlefile '" +
                              dir.path() + "/page.pdf' -");
    }
    std::string error;
    const auto image = kestimg::DecodeImage(
        reinterpret_cast<const unsigned char*>(png.data()), png.size(), &error);
    ASSERT_TRUE(image) << error;
    const auto frame = image->GetFrame(0);
    const unsigned char* corner = frame->GetRow(0);
    // A frame of 24 bits per pixel has no alpha channel and counts as opaque.
    const unsigned alpha = frame->GetBitsPerPixel() == 32 ? corner[3] : 255;
    EXPECT_EQ(c.transparent ? 0u : 255u, alpha);
  }
  // A name that tells no format needs --format.
  const CommandResult r = RunCommand({"render", "-o", "-"}, dir.path());
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("--format")) << r.err;
}

}  // namespace
