// The analysis behind `watermark check`: page shapes, the geometry of
// marks, and a definition's pages laid out by the component and the
// platform, as render draws them.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kestmu/primitives.h"
#include "tools/watermark/check/page_shape.h"
#include "tools/watermark/check/page_sweep.h"
#include "tools/watermark/check/text_font.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/mark_box.h"
#include "tools/watermark/session/session.h"

namespace {

// Used only by `Box` to turn degrees into radians.
constexpr double kPi = 3.14159265358979323846;

TEST(PageShape, NamedSheetsAndSizes) {
  struct Case {
    const char* text;
    unsigned width, height;
    float dpi;
    bool print;
    unsigned inset;
  };
  // As the cases expect, named paper sizes default to 300 dpi with an inset of 50, and `a3@150`
  // halves both: 25. A bare `WxH` or `screen:` is a screen at 96 dpi unless `@` gives one.
  // `print:WxH` is paper at 300 dpi.
  const Case kCases[] = {
      {"a4", 2480, 3508, 300, true, 50},
      {"a4-landscape", 3508, 2480, 300, true, 50},
      {"letter", 2550, 3300, 300, true, 50},
      {"a3@150", 1754, 2480, 150, true, 25},
      {"1366x768", 1366, 768, 96, false, 0},
      {"screen:800x600@192", 800, 600, 192, false, 0},
      {"print:1000x2000", 1000, 2000, 300, true, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::optional<wmtool::PageShape> shape =
        wmtool::ParsePageShape(c.text);
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(c.width, shape->width);
    EXPECT_EQ(c.height, shape->height);
    EXPECT_EQ(c.dpi, shape->dpi);
    EXPECT_EQ(c.print, shape->print);
    EXPECT_EQ(c.inset, shape->inset);
  }
  // Each is rejected: empty text, an unknown name, a zero, missing or negative side, a zero or
  // empty dpi, nothing after `print:`, and a side too large.
  for (const char* bad : {"", "a5", "0x10", "10x", "x10", "10x10@0", "10x10@",
                          "print:", "-5x10", "200000x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(wmtool::ParsePageShape(bad).has_value());
  }
}

TEST(PageShape, PaperIsDrawnAsItsPrintableArea) {
  const std::vector<wmtool::PageShape> shapes = wmtool::DefaultPageShapes();
  ASSERT_EQ(8u, shapes.size());
  EXPECT_FALSE(shapes[0].print);
  // The page setup of paper is the sheet less the inset on each side: 2480 - 2 * 50 = 2380 and
  // 3508 - 100 = 3408, offset by the inset.
  const kestk::PageSetup a4 = wmtool::ParsePageShape("a4")->GetPageSetup();
  EXPECT_EQ(2380u, a4.width);
  EXPECT_EQ(3408u, a4.height);
  EXPECT_EQ(50u, a4.print_offset_x);
  EXPECT_EQ(50u, a4.print_offset_y);
}

// The box is given around the anchor, not on the page. The test below turns box 0..10 around
// anchor 100 into page y 90..100.
wmtool::MarkBox Box(double x0, double y0, double x1, double y1, double cx,
                    double cy, double degrees = 0) {
  wmtool::MarkBox box;
  box.box = kgeom::DBox2D(x0, y0, x1, y1);
  box.anchor = kgeom::DPoint2D(cx, cy);
  box.angle = degrees * kPi / 180.0;
  return box;
}

TEST(MarkBox, TurnsCounterClockwiseAsThePageIsSeen) {
  // A wide box turned by 90 degrees stands upright; its right end is at
  // the top (y runs downwards).
  const wmtool::MarkBox box = Box(0, -1, 10, 1, 100, 100, 90);
  // The box's x span 0..10 becomes page y 100 - 10 .. 100, and its y span -1..1 becomes page x
  // 99..101.
  const kgeom::DBox2D bounds = box.Bounds();
  EXPECT_NEAR(99, bounds.p0.x, 1e-9);
  EXPECT_NEAR(101, bounds.p1.x, 1e-9);
  EXPECT_NEAR(90, bounds.p0.y, 1e-9);
  EXPECT_NEAR(100, bounds.p1.y, 1e-9);
}

TEST(MarkBox, OverhangAndOverlap) {
  const kgeom::DBox2D page(0, 0, 100, 100);
  // The box's x span -20..20 around x 10 reaches -10, which is 10 past the left edge. Its y span
  // -5..5 around 98 reaches 103, which is 3 past the bottom, the larger y.
  const wmtool::Overhang o =
      wmtool::OverhangOf(Box(-20, -5, 20, 5, 10, 98), page);
  EXPECT_DOUBLE_EQ(10, o.left);
  EXPECT_DOUBLE_EQ(3, o.bottom);
  EXPECT_DOUBLE_EQ(0, o.right);
  EXPECT_DOUBLE_EQ(0, o.top);
  // An overhanging box still meets the page. A box around (200, 50) spans x 195..205, wholly to
  // the right of it.
  EXPECT_TRUE(wmtool::Meets(Box(-20, -5, 20, 5, 10, 98), page));
  EXPECT_FALSE(wmtool::Meets(Box(-5, -5, 5, 5, 200, 50), page));

  // Two diagonal bars side by side: their upright bounds overlap, the
  // bars themselves do not.
  const wmtool::MarkBox a = Box(-50, -2, 50, 2, 50, 50, 45);
  // `b` is moved by (10, 10), across the up-right bars, about 14 apart against a thickness of 4.
  const wmtool::MarkBox b = Box(-50, -2, 50, 2, 60, 60, 45);
  EXPECT_FALSE(wmtool::OverlapDepth(a, b).has_value());
  // Crossing bars overlap by their thickness.
  const wmtool::MarkBox c = Box(-50, -2, 50, 2, 50, 50, -45);
  ASSERT_TRUE(wmtool::OverlapDepth(a, c).has_value());
  EXPECT_NEAR(4.0, *wmtool::OverlapDepth(a, c), 1e-9);
  // Touching edges are no overlap.
  EXPECT_FALSE(wmtool::OverlapDepth(Box(0, 0, 10, 10, 0, 0),
                                    Box(0, 0, 10, 10, 10, 0), 0.5)
                   .has_value());
}

// A definition's drawing page laid out on page shapes, as check does.
class PageSweep : public ::testing::Test {
 protected:
  // Writes `drawing` (the keys of the [drawing] section) into a definition
  // at 96 dpi without margins, opens it in a drawing view and lays it out
  // on `shape`. The names of the marks are "text1", "text2", ...
  std::vector<std::string> Check(const std::string& drawing,
                                 const std::string& shape_text) {
    // The file is rewritten on each call, so one test can call `Check` on several shapes.
    const std::string path = dir_.path() + "/def.ini";
    tooltest::WriteFile(path,
                        "[version]\nnumber=2\n[resolution]\ndpi=96\n"
                        "[drawing]\n" +
                            drawing);
    wmtool::Definition definition;
    wmtool::Failure failure;
    // Failures are expectations, not assertions, so the test goes on. A missing session ends the
    // call with no findings.
    EXPECT_TRUE(wmtool::ResolveDefinition(path, &definition, &failure))
        << failure.message;
    wmtool::ViewOptions view;
    view.user = "ada";
    // Session, primitives and marks are members, replaced on each call, so a test can inspect
    // `marks_` after `Check` returns.
    session_ = wmtool::Session::Open(definition, view, true, &failure);
    EXPECT_TRUE(session_) << failure.message;
    if (!session_) return {};
    // The parse result is dereferenced without a check, so callers pass only shape texts that
    // parse.
    const wmtool::PageShape shape = *wmtool::ParsePageShape(shape_text);
    primitives_ = std::make_unique<kestmu::Primitives>();
    // Paper shapes are laid out for the paper medium and screen shapes for the screen, as render
    // draws them.
    marks_ = wmtool::LayOutMarks(*session_->markup().GetContent(),
                                 shape.GetPageSetup(),
                                 shape.print ? kestk::RenderMedium::kPaper
                                             : kestk::RenderMedium::kScreen,
                                 primitives_.get());
    std::vector<std::string> messages;
    for (const wmtool::PlacementFinding& f : wmtool::CheckPlacement(
             marks_, shape, "drawing", {"text1", "text2", "text3"})) {
      messages.push_back(f.message);
    }
    return messages;
  }

  // Builds the keys of text `n`, with `more` appended as is, so its lines must end in a newline.
  // For example, `Text(1, "Top", "left", "top", "10, 10")` yields `text1=Top`,
  // `textunittype1=abspixel`, `textxbasetype1=left`, `textybasetype1=top`, `textbasexy1=10, 10`
  // and `size1=20`, each on its own line.
  static std::string Text(int n, const std::string& text, const char* x,
                          const char* y, const std::string& offset,
                          const std::string& more = "") {
    const std::string i = std::to_string(n);
    return "text" + i + "=" + text + "\ntextunittype" + i +
           "=abspixel\ntextxbasetype" + i + "=" + x + "\ntextybasetype" + i +
           "=" + y + "\ntextbasexy" + i + "=" + offset + "\nsize" + i +
           "=20\n" + more;
  }

  tooltest::TempDir dir_;
  std::unique_ptr<wmtool::Session> session_;
  std::unique_ptr<kestmu::Primitives> primitives_;
  std::vector<wmtool::PageMark> marks_;
};

TEST_F(PageSweep, ACleanPageHasNoFindings) {
  // Two 20-point texts placed 10 pixels in from opposite corners of an 800x600 screen.
  const std::string drawing = "numtext=2\n" +
                              Text(1, "Top", "left", "top", "10, 10") +
                              Text(2, "Bottom", "right", "bottom", "10, 10");
  EXPECT_EQ(std::vector<std::string>{}, Check(drawing, "800x600"));
  EXPECT_EQ(2u, marks_.size());
}

TEST_F(PageSweep, AMarkLeavingThePage) {
  // An offset of 2000 pixels from the left on an 800-wide screen puts the text wholly beyond the
  // right edge.
  const std::vector<std::string> found = Check(
      "numtext=1\n" + Text(1, "Gone", "left", "top", "2000, 10"), "800x600");
  ASSERT_EQ(1u, found.size());
  EXPECT_NE(std::string::npos,
            found[0].find("[drawing] text1 leaves the page on screen 800x600 "
                          "at 96 dpi and is not shown"))
      << found[0];
  EXPECT_NE(std::string::npos, found[0].find("past the right edge"));
}

TEST_F(PageSweep, AMarkCutByThePrintableArea) {
  // On paper the page is the printable area: a text at the left edge of
  // the available area is moved left by the print offset (50 pixels at
  // 300 dpi), past the printable area's edge.
  const std::string drawing =
      "numtext=1\n" + Text(1, "Edge", "left", "center", "0, 0");
  // On a screen there is no print offset, so the same text fits.
  EXPECT_EQ(std::vector<std::string>{}, Check(drawing, "800x600"));
  const std::vector<std::string> found = Check(drawing, "a4");
  ASSERT_EQ(1u, found.size());
  EXPECT_NE(std::string::npos,
            found[0].find("[drawing] text1 is cut by the printable area on A4 "
                          "portrait (2480x3508 at 300 dpi, printed): 50 px ("))
      << found[0];
  EXPECT_NE(std::string::npos, found[0].find("mm) past the left edge"));
}

TEST_F(PageSweep, TwoMarksOverlapping) {
  // Texts 1 and 2 lie at the same centre, so they overlap. The one finding names the later text as
  // overlapping the earlier one.
  const std::string drawing =
      "numtext=3\n" + Text(1, "First", "center", "center", "0, 0") +
      Text(2, "Second", "center", "center", "0, 0") +
      // Turned, in the corner, clear of both.
      Text(3, "Third", "left", "top", "0, 0", "diagonal3=true\nangle3=30\n");
  const std::vector<std::string> found = Check(drawing, "800x600");
  ASSERT_EQ(1u, found.size()) << found.back();
  EXPECT_NE(std::string::npos,
            found[0].find("[drawing] text2 overlaps text1 on screen 800x600"))
      << found[0];
}

TEST_F(PageSweep, FontsAndCharactersTheFontLacks) {
  // Text 1 has characters missing from the default face, text 2 a character no installed font has,
  // and text 3 names a family that is not installed.
  Check("numtext=3\n" + Text(1, "Secret 机密", "left", "top", "0, 0") +
            Text(2, "Box \xee\x80\x80", "left", "center", "0, 0") +
            Text(3, "Hand", "left", "bottom", "0, 0", "font3=Comic Sans MS\n"),
        "800x600");
  ASSERT_EQ(3u, marks_.size());
  const wmtool::GlyphFindings cjk =
      wmtool::DescribeGlyphCoverage(*marks_[0].layout, "text1");
  EXPECT_NE(std::string::npos,
            cjk.substituted.find(
                "text1: \"Liberation Sans\" cannot draw \"机\" (U+673A), "
                "\"密\" (U+5BC6); they are drawn in \"WenQuanYi"))
      << cjk.substituted;
  EXPECT_EQ("", cjk.missing);
  const wmtool::GlyphFindings box =
      wmtool::DescribeGlyphCoverage(*marks_[1].layout, "text2");
  EXPECT_EQ(
      "text2: no installed font can draw \"\xee\x80\x80\" (U+E000); "
      "they show as boxes",
      box.missing);
  EXPECT_EQ("", box.substituted);
  // Arial is drawn by its metric-compatible stand-in: nothing to say. A
  // family without one is drawn in the default face, and named.
  EXPECT_EQ("", wmtool::DescribeFontReplacement(*marks_[0].layout->GetFace(),
                                                "font1"));
  const wmtool::GlyphFindings latin =
      wmtool::DescribeGlyphCoverage(*marks_[2].layout, "text3");
  EXPECT_EQ("", latin.substituted + latin.missing);
  EXPECT_EQ(
      "font3 \"Comic Sans MS\" is not installed: the text is drawn in "
      "\"DejaVu Sans\", the default face of its style, and its lines are "
      "longer or shorter than in the family named",
      wmtool::DescribeFontReplacement(*marks_[2].layout->GetFace(), "font3"));
}

}  // namespace

namespace {

// The line numbers in the trailing comments are the ones the findings must cite as `path:N:`.
TEST(WatermarkCheck, FindingsNameTheirLineAndSetTheStatus) {
  tooltest::TempDir dir;
  const std::string path = dir.path() + "/def.ini";
  tooltest::WriteFile(path,
                      "[drawing]\n"               // 1
                      "numtext=2\n"               // 2
                      "numimage=1\n"              // 3
                      "text1=Far away\n"          // 4
                      "textunittype1=abspixel\n"  // 5
                      "textbasexy1=5000, 10\n"    // 6
                      "text2=Hand\n"              // 7
                      "font2=Comic Sans MS\n"     // 8
                      "image3=missing.png\n");    // 9
  const tooltest::CommandResult r =
      tooltest::RunCommand({"check", path, "--shape", "800x600"}, dir.path());
  // Going by these tests, the status is 1 when findings are printed, 0 when the check is clean,
  // and 2 when the command or definition is unusable.
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ("", r.err);
  const struct {
    const char* line;
    const char* words;
  } kExpected[] = {
      {":4: warning: [drawing] text1 leaves the page on screen 800x600",
       "past the right edge"},
      {":8: warning: [drawing] font2 \"Comic Sans MS\" is not installed",
       "\"DejaVu Sans\""},
      {":9: warning: [drawing] image3 \"missing.png\" cannot be loaded: ",
       "No such file"},
  };
  for (const auto& e : kExpected) {
    SCOPED_TRACE(e.line);
    // Each finding is found by its path and line prefix, and its telling words must sit on that
    // same output line.
    const size_t at = r.out.find(path + e.line);
    ASSERT_NE(std::string::npos, at) << r.out;
    // For a last line with no newline, `end` is npos and `substr` takes the rest.
    const size_t end = r.out.find('\n', at);
    EXPECT_NE(std::string::npos, r.out.substr(at, end - at).find(e.words))
        << r.out;
  }
  // Exactly three lines of output: no finding beyond the three expected.
  EXPECT_EQ(3, std::count(r.out.begin(), r.out.end(), '\n')) << r.out;
}

// No `--shape` is given, so each example is checked on the default shapes and must produce no
// output and status 0.
TEST(WatermarkCheck, TheExamplesFitEveryDefaultShape) {
  tooltest::TempDir dir;
  for (const char* example :
       {"confidential.ini", "stamps.ini", "logo.ini", "legacy-v1.ini"}) {
    SCOPED_TRACE(example);
    const tooltest::CommandResult r = tooltest::RunCommand(
        {"check", std::string(WM_EXAMPLES_DIR) + "/" + example}, dir.path());
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("", r.out);
  }
}

TEST(WatermarkCheck, UsageAndUnreadableDefinitions) {
  tooltest::TempDir dir;
  const std::string example = std::string(WM_EXAMPLES_DIR) + "/logo.ini";
  // Cases: no definition named, an unknown shape, an option check does not take, and a file that
  // does not exist. Each must end with status 2, nothing on standard output and a `watermark: `
  // message on standard error.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"check"},
           {"check", example, "--shape", "a5"},
           {"check", example, "--size", "800x600"},
           {"check", dir.path() + "/absent.ini"}}) {
    SCOPED_TRACE(args.back());
    const tooltest::CommandResult r = tooltest::RunCommand(args, dir.path());
    EXPECT_EQ(2, r.status) << r.out << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("watermark: ")) << r.err;
  }
}

}  // namespace

namespace {

// The R, G, B of pixel (x, y) of a PNG file.
std::array<int, 3> PixelOf(const std::string& png, unsigned x, unsigned y) {
  const kcore::SmartPtr<kestimg::Image> image = kestimg::DecodeImageFile(png);
  // An undecodable file yields -1s, which `IsGuideBlue` never takes for blue.
  if (!image) return {-1, -1, -1};
  const kcore::SmartPtr<kestimg::Frame> frame = image->GetFrame(0);
  // Bytes per pixel come from the stride over the width: a stride of 1600 for width 400 gives 4.
  // The first three bytes are read as R, G, B.
  const unsigned bytes = frame->GetStride() / frame->GetWidth();
  const unsigned char* p = frame->GetRow(y) + x * bytes;
  return {p[0], p[1], p[2]};
}

bool IsGuideBlue(const std::array<int, 3>& rgb) {
  // Strong blue, little red and more blue than green. The text's red 200, 0, 0 fails on red.
  return rgb[2] > 150 && rgb[0] < 120 && rgb[2] > rgb[1];
}

TEST(WatermarkRenderGuides, MarginsAnchorsAndBoxesOverThePicture) {
  tooltest::TempDir dir;
  const std::string path = dir.path() + "/def.ini";
  tooltest::WriteFile(path,
                      "[resolution]\ndpi=96\n[margin]\nleft=100\n"
                      "[drawing]\nnumtext=1\ntext1=Centre\n"
                      "textxbasetype1=center\ntextybasetype1=center\n"
                      "size1=20\ncolor1=200, 0, 0\n");
  const std::string plain = dir.path() + "/plain.png";
  const std::string guided = dir.path() + "/guides.png";
  // The same definition is rendered twice, once with `--guides`, so any blue can be pinned on the
  // guides.
  for (const std::string& out : {plain, guided}) {
    std::vector<std::string> args = {"render",  path, "--size",
                                     "400x300", "-o", out};
    if (out == guided) args.push_back("--guides");
    const tooltest::CommandResult r = tooltest::RunCommand(args, dir.path());
    ASSERT_EQ(0, r.status) << r.err;
  }
  // The left margin's line, far from the text; the anchor's cross at the
  // centre of the available area (x = 100 + 300 / 2 = 250), beside the
  // text's ink.
  const struct {
    unsigned x, y;
  } kGuidePixels[] = {{100, 40}, {250, 150}, {254, 150}, {250, 146}};
  for (const auto& p : kGuidePixels) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_TRUE(IsGuideBlue(PixelOf(guided, p.x, p.y)));
    // The plain picture has no blue at those points, so the blue comes from the guides.
    EXPECT_FALSE(IsGuideBlue(PixelOf(plain, p.x, p.y)));
  }
  // Guides are drawn over a raster page only.
  const tooltest::CommandResult pdf = tooltest::RunCommand(
      {"render", path, "--guides", "-o", dir.path() + "/out.pdf"}, dir.path());
  // Asking for guides on a PDF is a usage error with status 2, and the message names the option.
  EXPECT_EQ(2, pdf.status);
  EXPECT_NE(std::string::npos, pdf.err.find("--guides")) << pdf.err;
}

// The frame is where the component anchors marks, whatever the margins: a
// text anchored at the top left touches its top left corner, one anchored
// at the bottom right its bottom right corner.
TEST(WatermarkRenderGuides, FrameWhereTheMarksAreAnchored) {
  struct Case {
    int left, top, right, bottom;
  };
  // Even margins, then uneven ones, so a frame drawn from the wrong side or size would show.
  const Case kCases[] = {{24, 24, 24, 24}, {10, 40, 60, 20}};
  constexpr int kWidth = 400;
  constexpr int kHeight = 300;
  for (const Case& c : kCases) {
    const std::string margins = "left=" + std::to_string(c.left) +
                                "\ntop=" + std::to_string(c.top) +
                                "\nright=" + std::to_string(c.right) +
                                "\nbottom=" + std::to_string(c.bottom) + "\n";
    SCOPED_TRACE(margins);
    tooltest::TempDir dir;
    const std::string path = dir.path() + "/def.ini";
    tooltest::WriteFile(
        path, "[resolution]\ndpi=96\n[margin]\n" + margins +
                  "[drawing]\nnumtext=2\ntext1=Top left\n"
                  "textxbasetype1=left\ntextybasetype1=top\nsize1=12\n"
                  "text2=Bottom right\ntextxbasetype2=right\n"
                  "textybasetype2=bottom\nsize2=12\n");
    const std::string size =
        std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string png = dir.path() + "/guides.png";
    const tooltest::CommandResult render = tooltest::RunCommand(
        {"render", path, "--size", size, "--guides", "-o", png}, dir.path());
    ASSERT_EQ(0, render.status) << render.err;
    // `models` prints each text's centre `x`, `y` (y upwards) and its `extent` as a width and a
    // height.
    const tooltest::CommandResult models =
        tooltest::RunCommand({"models", path, "--size", size}, dir.path());
    ASSERT_EQ(0, models.status) << models.err;

    // The texts' boxes on the page (y downwards) from their models.
    const std::vector<std::string> xs = tooltest::JsonScalars(models.out, "x");
    const std::vector<std::string> ys = tooltest::JsonScalars(models.out, "y");
    const std::vector<std::string> extents =
        tooltest::JsonArrays(models.out, "extent");
    ASSERT_EQ(2u, xs.size());
    ASSERT_EQ(2u, extents.size());
    double box[2][4];  // left, top, right, bottom
    for (int i = 0; i < 2; ++i) {
      const double ew = std::stod(extents[i]);
      // The height follows the comma in an extent such as `w, h`.
      const double eh = std::stod(extents[i].substr(extents[i].find(',') + 1));
      const double x = std::stod(xs[i]);
      // Turns y upwards into y downwards: a model y of 290 on a 300-high page is row 10.
      const double y = kHeight - std::stod(ys[i]);
      box[i][0] = x - ew / 2;
      box[i][1] = y - eh / 2;
      box[i][2] = x + ew / 2;
      box[i][3] = y + eh / 2;
    }
    // Text 1's box must start at the left and top margins, and text 2's must end at the page less
    // the right and bottom margins, each within a pixel. In the second case that is 400 - 60 = 340
    // and 300 - 20 = 280.
    EXPECT_NEAR(c.left, box[0][0], 1.0);
    EXPECT_NEAR(c.top, box[0][1], 1.0);
    EXPECT_NEAR(kWidth - c.right, box[1][2], 1.0);
    EXPECT_NEAR(kHeight - c.bottom, box[1][3], 1.0);

    // The frame's four sides, sampled in their middles, clear of the texts.
    const struct {
      int x, y;
    } kFrame[] = {{kWidth / 2, c.top},
                  {kWidth / 2, kHeight - c.bottom - 1},
                  {c.left, kHeight / 2},
                  {kWidth - c.right - 1, kHeight / 2}};
    for (const auto& p : kFrame) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      EXPECT_TRUE(IsGuideBlue(PixelOf(png, p.x, p.y)));
    }
    // Nothing where a frame measured against the available height would
    // start (twice the top margin and the bottom one down the page).
    EXPECT_FALSE(
        IsGuideBlue(PixelOf(png, kWidth / 2, 2 * c.top + c.bottom + 2)));
  }
}

}  // namespace
