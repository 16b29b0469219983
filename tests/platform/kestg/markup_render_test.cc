// Markup models drawn through MarkupData::GetPrimitives and
// Primitives::Render on real pages, checked by sampled pixels.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "attrs/text_attr.h"
#include "gtest/gtest.h"
#include "kestcontext/context2d.h"
#include "kestmu/markup_data.h"
#include "kestmu/model_container.h"
#include "kestmu/model_text2d.h"
#include "kestmu/primitives.h"
#include "kgeom/pipeline.h"
#include "support/temp_dir.h"

namespace {

// 400 x 300 pixels at 96 dpi; Y-up model positions count from the bottom, so model y maps to
// device 300 - y.
constexpr unsigned kWidth = 400;
constexpr unsigned kHeight = 300;
constexpr float kDpi = 96.0f;
const kgeom::Color kRed(1, 0, 0, 1);
const kgeom::Color kBlue(0, 0, 1, 1);
// The glyph fills its whole cell, so sampling near its centre lands on ink.
const char kBlock[] = "\xE2\x96\x88";  // U+2588 FULL BLOCK

kcore::SmartPtr<attrs::TextAttr> Font(float points, const kgeom::Color& color) {
  kcore::SmartPtr<attrs::TextAttr> f(new attrs::TextAttr());
  f->SetFontName("Arial");
  f->SetSizeInPoints(points);
  f->SetColor(color);
  return f;
}

// The returned model is a raw pointer that the callers pass straight to a container's AddTail.
kestmu::ModelText2D* Text(const std::string& text,
                          const kcore::SmartPtr<attrs::TextAttr>& font,
                          double x, double y) {
  auto* m = new kestmu::ModelText2D();
  m->SetText(text);
  m->SetFont(font);
  m->GetLocation().SetPos(kgeom::DPoint3D(x, y, 0));
  return m;
}

// The page size can be smaller than the 400 x 300 surface; the clipping test draws a 200 x 150
// page on the full surface.
kgeom::Pipeline Screen(unsigned width = kWidth, unsigned height = kHeight) {
  kgeom::Pipeline p;
  p.SetWindowSize(width, height);
  p.SetResolution(kDpi);
  return p;
}

// A white page with the container's models drawn on it.
struct Page {
  // painted is the count that Primitives::Render returned.
  std::unique_ptr<kestcontext::Context2D> context;
  kestmu::Primitives primitives;
  size_t painted = 0;

  // Against the white page, a pixel counts as painted when any channel is below 200. It is false
  // when GetPixel fails.
  bool Painted(unsigned x, unsigned y) const {
    uint8_t p[4];
    return context->GetPixel(x, y, p) &&
           (p[0] < 200 || p[1] < 200 || p[2] < 200);
  }
  bool IsColor(unsigned x, unsigned y, uint8_t r, uint8_t g, uint8_t b) const {
    uint8_t p[4];
    return context->GetPixel(x, y, p) && p[0] == r && p[1] == g && p[2] == b;
  }
  // The box of painted pixels: x0, y0, x1, y1 (inclusive); x0 > x1 when none.
  kgeom::DBox2D Ink() const {
    // The box starts inverted as (400, 300, -1, -1), so the first painted pixel sets all four
    // sides; with no paint, x0 > x1 is left.
    kgeom::DBox2D box(kWidth, kHeight, -1, -1);
    for (unsigned y = 0; y < context->GetHeight(); ++y) {
      for (unsigned x = 0; x < context->GetWidth(); ++x) {
        if (!Painted(x, y)) continue;
        box.p0.x = std::min<double>(box.p0.x, x);
        box.p0.y = std::min<double>(box.p0.y, y);
        box.p1.x = std::max<double>(box.p1.x, x);
        box.p1.y = std::max<double>(box.p1.y, y);
      }
    }
    return box;
  }
};

std::unique_ptr<Page> Draw(kestmu::ModelBase* models,
                           int mode = kestmu::kModeScreen,
                           const kgeom::Pipeline& pipeline = Screen(),
                           bool clip = false) {
  // The order matters: fill the page white, build primitives with the context and pipeline, then
  // render on the same context.
  auto page = std::make_unique<Page>();
  page->context = kestcontext::Context2D::CreateImage(kWidth, kHeight, kDpi);
  page->context->FillPage(kgeom::Color(1, 1, 1, 1));
  kcore::SmartPtr<kestmu::MarkupData> data(new kestmu::MarkupData());
  data->SetModelBase(models);
  data->SetClipToPage(clip);
  data->GetPrimitives(page->primitives, pipeline, page->context.get(), mode);
  page->painted = page->primitives.Render(*page->context);
  return page;
}

TEST(MarkupRenderTest, TextIsCentredOnItsPositionWithYUpwards) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  // Model (200, 100) with Y upwards on a 300-pixel page gives device (200, 300 - 100) = (200,
  // 200), so device row 100 must stay blank.
  c->AddTail(Text(kBlock, Font(48, kRed), 200, 100));  // device (200, 200)
  auto page = Draw(c.Get());
  EXPECT_EQ(1u, page->painted);
  EXPECT_TRUE(page->IsColor(200, 200, 255, 0, 0));
  EXPECT_FALSE(page->Painted(200, 100));
  const kgeom::DBox2D ink = page->Ink();
  EXPECT_NEAR(200.0, (ink.p0.x + ink.p1.x) / 2, 2.0);
  EXPECT_NEAR(200.0, (ink.p0.y + ink.p1.y) / 2, 6.0);
  // The primitive's bounds are the text block, centred on the position.
  const kgeom::DBox2D bounds = page->primitives.GetBounds(0);
  // The bounds, unlike the ink, are centred exactly on the position.
  EXPECT_DOUBLE_EQ(200.0, (bounds.p0.x + bounds.p1.x) / 2);
  EXPECT_DOUBLE_EQ(200.0, (bounds.p0.y + bounds.p1.y) / 2);
}

TEST(MarkupRenderTest, CoordinateSpaces) {
  struct Case {
    uint32_t space;
    double x, y;         // model position
    int want_x, want_y;  // device centre; -1: nothing drawn
  };
  // Pixels-up y = 250 gives device 300 - 250 = 50. Device-down keeps 250. Points-up multiplies by
  // 96 / 72 = 4/3, so (75, 37.5) becomes (100, 50) and then y = 300 - 50 = 250. Space 7 yields no
  // primitive at all.
  const Case kCases[] = {
      {kestmu::kSpaceDevicePixelsUp, 100, 250, 100, 50},
      {kestmu::kSpaceDeviceDown, 100, 250, 100, 250},
      {kestmu::kSpacePointsUp, 75, 37.5, 100,
       250},  // 96 dpi: 4/3 pixels a point
      {7, 100, 250, -1, -1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.space);
    kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
    kestmu::ModelText2D* t = Text(kBlock, Font(24, kRed), k.x, k.y);
    t->SetCoordinateSpace(k.space);
    c->AddTail(t);
    auto page = Draw(c.Get());
    if (k.want_x < 0) {
      EXPECT_EQ(0u, page->primitives.GetCount());
      continue;
    }
    EXPECT_TRUE(page->IsColor(k.want_x, k.want_y, 255, 0, 0));
  }
}

TEST(MarkupRenderTest, RotationTurnsTheBlockAboutItsCentre) {
  // The second angle is a quarter turn in float. Five blocks in a row are more than twice as wide
  // as tall, and after the turn more than twice as tall as wide, with the centre staying at (200,
  // 150).
  for (const float angle : {0.0f, 1.5707963705062866f}) {
    SCOPED_TRACE(angle);
    kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
    auto font = Font(24, kRed);
    font->SetAngle(angle);
    c->AddTail(Text(std::string(kBlock) + kBlock + kBlock + kBlock + kBlock,
                    font, 200, 150));
    auto page = Draw(c.Get());
    const kgeom::DBox2D ink = page->Ink();
    const double w = ink.p1.x - ink.p0.x;
    const double h = ink.p1.y - ink.p0.y;
    EXPECT_NEAR(200.0, (ink.p0.x + ink.p1.x) / 2, 2.0);
    EXPECT_NEAR(150.0, (ink.p0.y + ink.p1.y) / 2, 4.0);
    if (angle == 0.0f) {
      EXPECT_GT(w, 2 * h);
    } else {
      EXPECT_GT(h, 2 * w);
    }
  }
}

TEST(MarkupRenderTest, HollowTextLeavesTheGlyphInteriorUnpainted) {
  for (const bool hollow : {false, true}) {
    SCOPED_TRACE(hollow);
    kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
    auto font = Font(100, kBlue);
    if (hollow) font->SetFillMode(attrs::kTextFillHollow);
    c->AddTail(Text(kBlock, font, 200, 150));
    auto page = Draw(c.Get());
    // A 100-point block is large enough that its centre lies well inside the outline, so only
    // filled text paints it.
    EXPECT_EQ(!hollow, page->Painted(200, 150));
    // Either way the glyph's edges are drawn.
    const kgeom::DBox2D ink = page->Ink();
    EXPECT_LT(ink.p0.x, 180);
    EXPECT_GT(ink.p1.x, 220);
    // One pixel in from the left edge of the ink lies on the outline, which is drawn in both
    // modes.
    EXPECT_TRUE(page->Painted(static_cast<unsigned>(ink.p0.x) + 1, 150));
  }
}

TEST(MarkupRenderTest, ColumnAlignmentAlignsLinesInsideTheBlock) {
  struct Case {
    attrs::ColumnAlignment alignment;
    double want;  // where the short first line's ink centre lies, 0 left .. 1
                  // right
  };
  // The first line is one block and the second line is three, so the text block is three blocks
  // wide. The short line's centre then falls at 1/6 when left aligned, at 5/6 when right aligned
  // and at 1/2 when centred.
  const Case kCases[] = {{attrs::kColumnAlignLeft, 1.0 / 6},
                         {attrs::kColumnAlignRight, 5.0 / 6},
                         {attrs::kColumnAlignCenter, 0.5}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.alignment);
    kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
    const std::string block(kBlock);
    kestmu::ModelText2D* t =
        Text(block + "\r\n" + block + block + block, Font(36, kRed), 200, 150);
    t->SetColumnAlignment(k.alignment);
    c->AddTail(t);
    auto page = Draw(c.Get());
    const kgeom::DBox2D ink = page->Ink();
    const unsigned row =
        static_cast<unsigned>(ink.p0.y + 5);  // inside the first line
    double x0 = kWidth, x1 = 0;
    for (unsigned x = 0; x < kWidth; ++x) {
      if (page->Painted(x, row)) {
        x0 = std::min<double>(x0, x);
        x1 = x;
      }
    }
    const double at = ((x0 + x1) / 2 - ink.p0.x) / (ink.p1.x - ink.p0.x);
    EXPECT_NEAR(k.want, at, 0.05);
  }
}

// Rows of the column through the middle of a gap between two letters that
// hold paint, as fractions of the text block's height from its top.
std::vector<double> PaintedRowsInGap(bool underline, bool strikeout) {
  // The spaces leave column x = 200 between the two letters without glyph ink, so any paint there
  // comes from an underline or strike-out. Rows are measured as fractions of the primitive's
  // bounds, not of the ink.
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  auto font = Font(48, kRed);
  font->SetUnderline(underline);
  font->SetStrikeout(strikeout);
  c->AddTail(Text("a     a", font, 200, 150));
  auto page = Draw(c.Get());
  const kgeom::DBox2D block = page->primitives.GetBounds(0);
  std::vector<double> rows;
  for (unsigned y = 0; y < kHeight; ++y) {
    if (page->Painted(200, y))
      rows.push_back((y - block.p0.y) / (block.p1.y - block.p0.y));
  }
  return rows;
}

TEST(MarkupRenderTest, UnderlineAndStrikeoutAreDrawn) {
  EXPECT_TRUE(PaintedRowsInGap(false, false).empty());
  // The underline lies below the baseline (0.81 of the block), the
  // strike-out line above it.
  const std::vector<double> under = PaintedRowsInGap(true, false);
  ASSERT_FALSE(under.empty());
  for (double r : under) EXPECT_GT(r, 0.81);
  const std::vector<double> strike = PaintedRowsInGap(false, true);
  ASSERT_FALSE(strike.empty());
  for (double r : strike) EXPECT_LT(r, 0.81);
  // The strike-out line must be more than 0.3 of the block down, so it lies between the block's
  // top and the baseline.
  EXPECT_GT(strike.front(), 0.3);
}

// The painted pixels of a tall "l" and how far its top leans right of its
// bottom.
void MeasureL(bool bold, bool italic, int& painted, double& lean) {
  // Only two rows are measured, each 10 pixels inside the ink's top and bottom. painted sums the
  // paint in those rows, and lean is the top row's centre minus the bottom row's centre.
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  auto font = Font(120, kRed);
  font->SetBold(bold);
  font->SetItalic(italic);
  c->AddTail(Text("l", font, 200, 150));
  auto page = Draw(c.Get());
  const kgeom::DBox2D ink = page->Ink();
  painted = 0;
  auto row_centre = [&](unsigned y) {
    double sum = 0;
    int n = 0;
    for (unsigned x = 0; x < kWidth; ++x) {
      if (page->Painted(x, y)) {
        sum += x;
        ++n;
      }
    }
    painted += n;
    return n ? sum / n : 0.0;
  };
  lean = row_centre(static_cast<unsigned>(ink.p0.y + 10)) -
         row_centre(static_cast<unsigned>(ink.p1.y - 10));
}

TEST(MarkupRenderTest, BoldAndItalicShow) {
  int regular = 0, bold = 0, italic = 0;
  double regular_lean = 0, bold_lean = 0, italic_lean = 0;
  MeasureL(false, false, regular, regular_lean);
  MeasureL(true, false, bold, bold_lean);
  MeasureL(false, true, italic, italic_lean);
  // Bold must paint more than 25% more pixels in the two rows, regular must stand within a pixel
  // of upright, and italic must lean more than 10 pixels to the right.
  EXPECT_GT(bold, regular * 5 / 4);
  EXPECT_NEAR(0.0, regular_lean, 1.0);
  EXPECT_GT(italic_lean, 10.0);
}

TEST(MarkupRenderTest, LayersOrderAndHiddenModelsAreSkipped) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  kestmu::ModelText2D* red = Text(kBlock, Font(48, kRed), 200, 150);
  kestmu::ModelText2D* blue = Text(kBlock, Font(48, kBlue), 200, 150);
  // A higher layer is drawn over a lower one whatever the container order. Within one layer, the
  // model added later, blue here, is drawn on top.
  red->SetLayer(1);
  c->AddTail(red);
  c->AddTail(blue);
  EXPECT_TRUE(
      Draw(c.Get())->IsColor(200, 150, 255, 0, 0));  // layer 1 over layer 0
  red->SetLayer(0);
  EXPECT_TRUE(
      Draw(c.Get())->IsColor(200, 150, 0, 0, 255));  // then container order
  blue->SetHidden(1);
  EXPECT_TRUE(Draw(c.Get())->IsColor(200, 150, 255, 0, 0));
  // A hidden container hides what it holds.
  kcore::SmartPtr<kestmu::ModelContainer> outer(new kestmu::ModelContainer());
  // The same container is nested in outer, so hiding it must drop both its models, and unhiding it
  // brings back only red, which is still not hidden.
  outer->AddTail(c.Get());
  c->SetHidden(1);
  EXPECT_EQ(0u, Draw(outer.Get())->primitives.GetCount());
  c->SetHidden(0);
  EXPECT_EQ(1u, Draw(outer.Get())->primitives.GetCount());
}

TEST(MarkupRenderTest, ModesDecideWhatIsDrawn) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  kestmu::ModelText2D* text = Text(kBlock, Font(48, kRed), 200, 150);
  c->AddTail(text);
  struct Case {
    int mode;
    bool painted;
    bool highlight;
  };
  // Highlight adds a second primitive, of kind kHighlight, except when combined with print.
  // Hit-test mode builds the primitive but paints nothing, and mode 0 draws like screen. In every
  // mode, HitTest finds the text at its centre and nothing at (20, 20).
  const Case kCases[] = {
      {kestmu::kModeScreen, true, false},
      {kestmu::kModePrint, true, false},
      {kestmu::kModeHighlight, true, true},
      {kestmu::kModeHighlight | kestmu::kModeScreen, true, true},
      {kestmu::kModeHighlight | kestmu::kModePrint, true, false},
      {kestmu::kModeHitTest, false, false},
      {kestmu::kModeHitTest | kestmu::kModeHighlight, false, false},
      {0, true, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.mode);
    auto page = Draw(c.Get(), k.mode);
    EXPECT_EQ(k.painted, page->Painted(200, 150));
    EXPECT_EQ(k.highlight ? 2u : 1u, page->primitives.GetCount());
    EXPECT_EQ(text, page->primitives.HitTest(kgeom::DPoint2D(200, 150)));
    EXPECT_EQ(nullptr, page->primitives.HitTest(kgeom::DPoint2D(20, 20)));
    if (k.highlight) {
      EXPECT_EQ(kestmu::Primitives::Kind::kHighlight,
                page->primitives.GetKind(1));
      const kgeom::DBox2D frame = page->primitives.GetBounds(1);
      // The left edge of the highlight frame must itself be painted on row 150.
      EXPECT_TRUE(page->Painted(static_cast<unsigned>(frame.p0.x), 150));
    }
  }
}

TEST(MarkupRenderTest, ClipToPageKeepsDrawingOnThePage) {
  // A page of 200 x 150 on a larger surface; the text straddles its right edge.
  for (const bool clip : {false, true}) {
    SCOPED_TRACE(clip);
    kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
    // On a 200 x 150 page, model y = 75 maps to device 150 - 75 = 75. Two blocks centred at x =
    // 200 straddle the page's right edge, so with clipping nothing right of it is painted or hit.
    c->AddTail(Text(std::string(kBlock) + kBlock, Font(48, kRed), 200, 75));
    auto page = Draw(c.Get(), kestmu::kModeScreen, Screen(200, 150), clip);
    EXPECT_TRUE(page->Painted(195, 75));
    EXPECT_EQ(!clip, page->Painted(205, 75));
    EXPECT_EQ(clip ? nullptr : c->GetFirstModel(),
              page->primitives.HitTest(kgeom::DPoint2D(205, 75)));
  }
}

TEST(MarkupRenderTest, WithoutAContextTextsAreLaidOutAtThePipelinesResolution) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  c->AddTail(Text("Measured", Font(24, kRed), 200, 150));
  kcore::SmartPtr<kestmu::MarkupData> data(new kestmu::MarkupData());
  data->SetModelBase(c.Get());
  kestmu::Primitives without;
  // Without a context, the layout uses the pipeline's 96 dpi, so its bounds must equal those laid
  // out against a 96-dpi image page.
  data->GetPrimitives(without, Screen(), nullptr, kestmu::kModeScreen);
  ASSERT_EQ(1u, without.GetCount());
  auto page = Draw(c.Get());
  EXPECT_EQ(page->primitives.GetBounds(0), without.GetBounds(0));
  // Rendered later, the layout is reused.
  EXPECT_EQ(1u, without.Render(*page->context));
}

TEST(MarkupRenderTest, AbsurdSizesAreBounded) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  // A font size at the int maximum is held to kMaxPixelSize and covers the whole page, so both
  // corners turn red. The text placed at int extremes still gets a primitive but paints nothing.
  c->AddTail(Text(kBlock, Font(2147483647.0f, kRed), 200, 150));
  c->AddTail(Text(kBlock, Font(24, kBlue), 2147483647.0, -2147483648.0));
  auto page = Draw(c.Get());
  ASSERT_EQ(2u, page->primitives.GetCount());
  EXPECT_EQ(kestfont::TrivialTextLayout::kMaxPixelSize,
            page->primitives.GetLayout(0)->GetPixelSize());
  EXPECT_EQ(1u, page->painted);  // the far-away text is not drawn
  EXPECT_TRUE(page->IsColor(0, 0, 255, 0, 0));
  EXPECT_TRUE(page->IsColor(kWidth - 1, kHeight - 1, 255, 0, 0));
}

std::string ReadFile(const std::string& path) {
  // A missing file reads as an empty string, which the checks for "nothing written" rely on.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

TEST(MarkupRenderTest, PdfAndSvgDocumentsAreWritten) {
  kcore::SmartPtr<kestmu::ModelContainer> c(new kestmu::ModelContainer());
  auto font = Font(36, kRed);
  font->SetAngle(0.5f);
  c->AddTail(Text("Draft", font, 200, 150));
  kcore::SmartPtr<kestmu::MarkupData> data(new kestmu::MarkupData());
  data->SetModelBase(c.Get());
  const testsupport::TempDir folder;
  const std::string dir = folder.path() + "/";
  struct Case {
    bool pdf;
    const char* file;
    const char* signature;
  };
  const Case kCases[] = {{true, "markup.pdf", "%PDF-"},
                         {false, "markup.svg", "<svg"}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.file);
    const std::string path = dir + k.file;
    // Any leftover file is removed first, so the emptiness check before Finish shows only what
    // this context wrote.
    std::remove(path.c_str());
    auto context =
        k.pdf ? kestcontext::Context2D::CreatePdf(path, kWidth, kHeight, kDpi)
              : kestcontext::Context2D::CreateSvg(path, kWidth, kHeight, kDpi);
    ASSERT_NE(nullptr, context);
    context->FillPage(kgeom::Color(1, 1, 1, 1));
    kestmu::Primitives primitives;
    data->GetPrimitives(primitives, Screen(), context.get(),
                        kestmu::kModePrint);
    EXPECT_EQ(1u, primitives.Render(*context));
    EXPECT_TRUE(ReadFile(path).empty());  // nothing before Finish
    std::string error;
    ASSERT_TRUE(context->Finish(&error)) << error;
    // A second Finish after a successful one also returns true, and drawing is no longer possible.
    EXPECT_TRUE(context->Finish());
    EXPECT_FALSE(context->CanDraw());
    const std::string bytes = ReadFile(path);
    // 400 x 300 pixels at 96 dpi is 400 * 72 / 96 = 300 by 225 points.
    EXPECT_GT(bytes.size(), 500u);
    EXPECT_NE(std::string::npos, bytes.find(k.signature));
    // The page is the pixel size at 72 / dpi points: 300 x 225.
    EXPECT_NE(std::string::npos, bytes.find(k.pdf ? "/MediaBox [ 0 0 300 225 ]"
                                                  : "width=\"300pt\""));
    std::remove(path.c_str());
  }
}

TEST(MarkupRenderTest, DocumentThatCannotBeWrittenReportsAndLeavesNoFile) {
  const std::string path = testing::TempDir() + "no-such-folder/out.pdf";
  // Creation succeeds even though the folder does not exist; the failure shows only at Finish,
  // whose error names the path. A second Finish then also returns false, and no file is left.
  auto context = kestcontext::Context2D::CreatePdf(path, 100, 100, 72);
  ASSERT_NE(nullptr, context);
  std::string error;
  EXPECT_FALSE(context->Finish(&error));
  EXPECT_NE(std::string::npos, error.find(path));
  EXPECT_FALSE(context->Finish());
  EXPECT_TRUE(ReadFile(path).empty());
}

}  // namespace
