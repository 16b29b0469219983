/*
 * Checks font lookup and the simple text layout used for watermarks. FontLib::Instance() maps a
 * requested name and style to a face, falling back to Liberation families or DejaVu Sans, and
 * shares one face per request, also across threads. A TrivialTextLayout is built from text, face,
 * point size, color and flags. LayoutText on a Context2D returns its box and keeps the laid result
 * for drawing. The tests check scaling with points and dpi, anchoring, line breaks, ink versus
 * logical extent, size and length bounds, alignment of a text laid out in pieces, and warnings
 * sent once per text through the trace sink.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"
#include "kgeom/fmat33.h"
#include "kplat/kest_tracer.h"

namespace {

using kestfont::TrivialTextLayout;

// Style flags are passed italic first, then bold, as GetFontFace takes them.
kcore::SmartPtr<kestfont::FontFace> Face(const char* name, bool italic = false,
                                         bool bold = false) {
  return kestfont::FontLib::Instance().GetFontFace(kcore::Symbol(name), italic,
                                                   bold);
}

// The box of `text` laid out as the watermark measures it: left aligned,
// top-left anchor, filled and smoothed, multi-line, logical extent.
kgeom::FBox2D Measure(const std::wstring& text,
                      const kcore::SmartPtr<kestfont::FontFace>& face,
                      float points = 24.0f, float dpi = 96.0f) {
  // A measuring context at the given dpi; a layout needs a context, since LayoutText on null gives
  // an empty box.
  auto context = kestcontext::Context2D::CreateMeasuring(dpi);
  TrivialTextLayout layout(text, face, points, kgeom::Color(), 0, 7, 5, true,
                           true);
  return layout.LayoutText(context.get());
}

TEST(FontLibTest, ResolvesMetricAliasesAndFallsBackToSans) {
  struct Case {
    const char* name;
    bool italic;
    bool bold;
    const char* family;
  };
  // Names match without regard to case, a styled request keeps its style, and unknown or empty
  // names fall back to DejaVu Sans.
  const Case kCases[] = {
      {"Arial", false, false, "Liberation Sans"},
      {"arial", false, false, "Liberation Sans"},
      {"Arial", true, true, "Liberation Sans"},
      {"Times New Roman", false, false, "Liberation Serif"},
      {"Courier New", false, true, "Liberation Mono"},
      {"No Such Face 1234", false, false, "DejaVu Sans"},
      {"", false, false, "DejaVu Sans"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto face = Face(c.name, c.italic, c.bold);
    ASSERT_FALSE(face.IsNull());
    EXPECT_EQ(c.family, face->GetFamily());
    EXPECT_EQ(c.italic, face->IsItalic());
    EXPECT_EQ(c.bold, face->IsBold());
    // The face remembers the name as it was asked for, not the family it resolved to.
    EXPECT_EQ(kcore::Symbol(c.name), face->GetRequestedName());
  }
  // The bold Arial request resolves to a file whose path contains Bold.
  EXPECT_NE(std::string::npos,
            Face("Arial", false, true)->GetFilePath().find("Bold"));
}

TEST(FontLibTest, SharesOneFacePerRequest) {
  auto a = Face("Arial", true, false);
  EXPECT_EQ(a, Face("Arial", true, false));
  EXPECT_NE(a, Face("Arial", false, true));  // argument order: italic, bold
  EXPECT_TRUE(Face("Arial", false, true)->IsBold());
  EXPECT_FALSE(Face("Arial", false, true)->IsItalic());
}

TEST(FontLibTest, ConcurrentLookupsAndLayoutsAgree) {
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes only its own slot i, so no vector is
  // resized or shared while the threads run.
  std::vector<kcore::SmartPtr<kestfont::FontFace>> faces(4);
  std::vector<float> widths(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i, &faces, &widths] {
      for (int k = 0; k < 20; ++k) {
        // Alternates the two names and turns bold on when k is a multiple of 3. At the last pass,
        // k = 19, every thread asks for Concurrent Face without bold, so all threads end on the
        // same shared face and the same width.
        faces[i] =
            Face(k % 2 ? "Concurrent Face" : "Verdana", false, k % 3 == 0);
        widths[i] = Measure(L"Watermark", faces[i]).GetSize().x;
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(faces[0], faces[i]);
    EXPECT_EQ(widths[0], widths[i]);
  }
}

TEST(TrivialTextLayoutTest, WiderForLongerAndBolderText) {
  const float regular = Measure(L"Watermark", Face("Arial")).GetSize().x;
  EXPECT_GT(regular, 0.0f);
  EXPECT_GT(Measure(L"Watermark text", Face("Arial")).GetSize().x, regular);
  EXPECT_GT(Measure(L"Watermark", Face("Arial", false, true)).GetSize().x,
            regular);
}

TEST(TrivialTextLayoutTest, SizeScalesWithPointsAndResolution) {
  const kgeom::FVec2 base =
      Measure(L"Scale", Face("Arial"), 12.0f, 72.0f).GetSize();
  const kgeom::FVec2 double_points =
      Measure(L"Scale", Face("Arial"), 24.0f, 72.0f).GetSize();
  const kgeom::FVec2 double_dpi =
      Measure(L"Scale", Face("Arial"), 12.0f, 144.0f).GetSize();
  // Doubling the points doubles both sides, within 1% of the base size.
  EXPECT_NEAR(2.0f * base.x, double_points.x, 0.01f * base.x);
  EXPECT_NEAR(2.0f * base.y, double_points.y, 0.01f * base.y);
  // Pixel size follows points times dpi, so doubling either one gives the same width.
  EXPECT_FLOAT_EQ(double_points.x, double_dpi.x);
  // A line of Liberation Sans is its ascent and descent, 1.117 em: 13.4
  // pixels at 12 points and 72 dpi.
  EXPECT_NEAR(13.4f, base.y, 0.1f);
}

TEST(TrivialTextLayoutTest, AnchorPlacesTheBoxAroundTheOrigin) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  struct Case {
    int anchor;
    float fx;  // where the origin lies across the box, 0 left .. 1 right
    float fy;  // and down it, 0 top .. 1 bottom
  };
  // As the table gives it, anchors 7 to 9, 4 to 6 and 1 to 3 are the top, middle and bottom rows,
  // each left, center and right; 0 and 42 are placed as 7 is.
  const Case kCases[] = {{7, 0, 0},       {8, 0.5f, 0}, {9, 1, 0}, {4, 0, 0.5f},
                         {5, 0.5f, 0.5f}, {6, 1, 0.5f}, {1, 0, 1}, {2, 0.5f, 1},
                         {3, 1, 1},       {0, 0, 0},    {42, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.anchor);
    TrivialTextLayout layout(L"Anchor", Face("Arial"), 20.0f, kgeom::Color(), 0,
                             c.anchor, 5, true, true);
    const kgeom::FBox2D box = layout.LayoutText(context.get());
    const kgeom::FVec2 size = box.GetSize();
    // box.min is the box's offset from the origin: with fx 0.5 and a box 100 pixels wide, min.x is
    // -50.
    EXPECT_NEAR(-c.fx * size.x, box.min.x, 1e-3f);
    EXPECT_NEAR(-c.fy * size.y, box.min.y, 1e-3f);
  }
}

TEST(TrivialTextLayoutTest, RotationByNinetyDegreesSwapsWidthAndHeight) {
  const kgeom::FBox2D box = Measure(L"Rotated text", Face("Arial"));
  const kgeom::FBox2D turned =
      kgeom::FMat33::RotationZ(1.5707963705062866f).Transform(box);
  EXPECT_NEAR(box.GetSize().x, turned.GetSize().y, 1e-3f);
  EXPECT_NEAR(box.GetSize().y, turned.GetSize().x, 1e-3f);
}

TEST(TrivialTextLayoutTest, LineBreaks) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  // The height of one line, used as the unit for the expected block heights.
  const float one_line = Measure(L"AB", Face("Arial")).GetSize().y;
  struct Case {
    const wchar_t* text;
    bool multi_line;
    int lines;
  };
  // A CR LF pair is one break but LF CR is two; a trailing break adds an empty line; with
  // multi_line off, nothing splits the line.
  const Case kCases[] = {
      {L"A\rB", true, 2},    {L"A\nB", true, 2},       {L"A\r\nB", true, 2},
      {L"A\n\rB", true, 3},  {L"A\r\n\r\nB", true, 3}, {L"A\nB\nC\n", true, 4},
      {L"A\r\nB", false, 1}, {L"AB", true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "lines " << c.lines << " multi " << c.multi_line);
    TrivialTextLayout layout(c.text, Face("Arial"), 24.0f, kgeom::Color(), 0, 7,
                             5, c.multi_line, true);
    const kgeom::FBox2D box = layout.LayoutText(context.get());
    EXPECT_EQ(c.lines, layout.GetLineCount());
    // Allows half a pixel of difference over the whole block.
    EXPECT_NEAR(c.lines * one_line, box.GetSize().y, 0.5f);
  }
  // Without line breaks a CRLF is one blank: as wide as "A B".
  TrivialTextLayout joined(L"A\r\nB", Face("Arial"), 24.0f, kgeom::Color(), 0,
                           7, 5, false, true);
  EXPECT_FLOAT_EQ(Measure(L"A B", Face("Arial")).GetSize().x,
                  joined.LayoutText(context.get()).GetSize().x);
}

TEST(TrivialTextLayoutTest, InkExtentIsTighterThanLogical) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  // The last flag set to false asks for the ink extent instead of the logical one.
  TrivialTextLayout ink(L"  x  ", Face("Arial"), 24.0f, kgeom::Color(), 0, 7, 5,
                        true, false);
  const kgeom::FVec2 ink_size = ink.LayoutText(context.get()).GetSize();
  const kgeom::FVec2 logical_size = Measure(L"  x  ", Face("Arial")).GetSize();
  EXPECT_GT(ink_size.x, 0.0f);
  // The blanks on both sides hold no ink, so the ink box is less than half the logical width.
  EXPECT_LT(ink_size.x, logical_size.x / 2);
  EXPECT_LT(ink_size.y, logical_size.y);

  TrivialTextLayout blanks(L"   ", Face("Arial"), 24.0f, kgeom::Color(), 0, 7,
                           5, true, false);
  // Blanks alone have no ink, so the ink box is empty.
  EXPECT_TRUE(blanks.LayoutText(context.get()).IsEmpty());
  // The logical extent of no text is one empty line.
  const kgeom::FVec2 empty = Measure(L"", Face("Arial")).GetSize();
  EXPECT_EQ(0.0f, empty.x);
  EXPECT_GT(empty.y, 0.0f);
}

TEST(TrivialTextLayoutTest, UnderlineAndStrikeoutKeepTheBox) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  TrivialTextLayout styled(L"Lines", Face("Arial"), 24.0f, kgeom::Color(), 0, 7,
                           5, true, true);
  styled.SetUnderline(true);
  styled.SetStrikeout(true);
  // Whole boxes compare equal, so the decoration lines add nothing to the extent.
  EXPECT_EQ(Measure(L"Lines", Face("Arial")), styled.LayoutText(context.get()));
}

TEST(TrivialTextLayoutTest, BoundsSizes) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  struct Case {
    float points;
    bool empty;
  };
  // Zero, negative, NaN and infinite sizes lay out nothing; finite huge sizes are clamped to
  // kMaxPixelSize instead.
  const Case kCases[] = {
      {0.0f, true},     {-12.0f, true},         {NAN, true},
      {INFINITY, true}, {2147483647.0f, false}, {1e30f, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.points);
    TrivialTextLayout layout(L"Huge", Face("Arial"), c.points, kgeom::Color(),
                             0, 7, 5, true, true);
    const kgeom::FBox2D box = layout.LayoutText(context.get());
    EXPECT_EQ(c.empty, box.IsEmpty());
    if (!c.empty) {
      EXPECT_FLOAT_EQ(TrivialTextLayout::kMaxPixelSize, layout.GetPixelSize());
    }
  }
  // A very long line at a large size stays within the block bound.
  TrivialTextLayout wide(std::wstring(100000, L'W'), Face("Arial"), 1000.0f,
                         kgeom::Color(), 0, 7, 5, true, true);
  const kgeom::FVec2 size = wide.LayoutText(context.get()).GetSize();
  EXPECT_GT(size.x, 0.0f);
  EXPECT_LE(size.x, TrivialTextLayout::kMaxBlockPixels);
  // Without a context nothing is laid out.
  TrivialTextLayout none(L"x", Face("Arial"), 12.0f, kgeom::Color(), 0, 7, 5,
                         true, true);
  EXPECT_TRUE(none.LayoutText(nullptr).IsEmpty());
  // No laid result is kept when there is no context.
  EXPECT_EQ(nullptr, none.GetLaid());
}

// Records the warnings of the text layout while it lives.
class LayoutWarnings {
 public:
  LayoutWarnings() {
    // SetTraceSink returns the sink it replaces; that sink is kept and put back by the destructor,
    // so recorders nest. Only kestfont warnings are recorded. The lambda holds this, so the
    // recorder must stay where it was built for as long as it lives.
    previous_ = kplat::SetTraceSink([this](const kplat::TraceRecord& r) {
      if (r.module == "kestfont" && r.type == kplat::kTraceWarning)
        messages.push_back(r.message);
    });
  }
  ~LayoutWarnings() { kplat::SetTraceSink(previous_); }
  std::vector<std::string> messages;

 private:
  kplat::TraceSink previous_;
};

// A text of many lines is laid out in pieces; its lines must still sit as
// in one block: stacked without gaps, and aligned to the widest line of the
// whole text, not of their piece. The widest line is the first, so the
// later pieces are narrower than the block.
TEST(TrivialTextLayoutTest, ManyLinesAlignAsOneBlock) {
  constexpr int kLines = 150;
  std::wstring text = L"WWWWWWWW";
  // One wide line of eight W, then 149 lines of a single W: 150 lines in all.
  for (int i = 1; i < kLines; ++i) text += L"\nW";
  // At 8 points, so that 150 lines still fit on a small page.
  const float one_line = Measure(L"W", Face("Arial"), 8.0f).GetSize().y;
  const float widest = Measure(L"WWWWWWWW", Face("Arial"), 8.0f).GetSize().x;

  for (int alignment :
       {TrivialTextLayout::kAlignLeft, TrivialTextLayout::kAlignCenter,
        TrivialTextLayout::kAlignRight}) {
    SCOPED_TRACE(alignment);
    TrivialTextLayout layout(text, Face("Arial"), 8.0f, kgeom::Color(),
                             alignment, 7, 5, true, true);
    // Two pixels of margin on each side, since the text is drawn at (2, 2).
    auto page = kestcontext::Context2D::CreateImage(
        static_cast<unsigned>(widest) + 4,
        static_cast<unsigned>(kLines * one_line) + 4, 96.0f);
    page->FillPage(kgeom::Color(1, 1, 1, 1));
    const kgeom::FBox2D box = layout.LayoutText(page.get());
    EXPECT_EQ(kLines, layout.GetLineCount());
    // The block is as wide as the first line and as tall as all its lines stacked, within a small
    // tolerance.
    EXPECT_NEAR(widest, box.GetSize().x, 0.01f);
    EXPECT_NEAR(kLines * one_line, box.GetSize().y, 0.05f);
    ASSERT_TRUE(layout.GetLaid() != nullptr);
    ASSERT_TRUE(page->DrawText(layout, kgeom::DPoint2D(2, 2), 0.0f));

    // The ink of one line, as the columns it darkens.
    auto columns = [&](int line) {
      // For each column, scans the line's band of rows and stops at the first pixel whose first
      // channel is below 128. It returns the first and last such column, or (-1, -1) for a blank
      // band.
      std::pair<int, int> span(-1, -1);
      const int y0 = 2 + static_cast<int>(line * one_line);
      const int y1 = 2 + static_cast<int>((line + 1) * one_line);
      for (unsigned x = 0; x < static_cast<unsigned>(widest) + 4; ++x) {
        for (int y = y0; y < y1; ++y) {
          uint8_t px[4];
          page->GetPixel(x, static_cast<unsigned>(y), px);
          if (px[0] < 128) {
            if (span.first < 0) span.first = static_cast<int>(x);
            span.second = static_cast<int>(x);
            break;
          }
        }
      }
      return span;
    };
    const std::pair<int, int> first_piece = columns(1);
    ASSERT_GE(first_piece.first, 0);
    for (int line : {70, 140}) {
      SCOPED_TRACE(line);
      EXPECT_EQ(first_piece, columns(line));
    }
  }
}

// Texts past the bounds are cut or shrunk, and the author hears of it once
// per text, not at every draw.
TEST(TrivialTextLayoutTest, BoundsAreReportedOncePerText) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  // Warnings are recorded from here until the end of the test.
  LayoutWarnings warnings;
  TrivialTextLayout plain(L"Confidential", Face("Arial"), 24.0f, kgeom::Color(),
                          0, 7, 5, true, true);
  plain.LayoutText(context.get());
  EXPECT_TRUE(warnings.messages.empty());

  // One word followed by 4000 line breaks, so that at 1000 points the layout has to shrink the
  // size.
  const std::wstring tall = L"shrunk" + std::wstring(4000, L'\n');
  for (int draw = 0; draw < 3; ++draw) {
    TrivialTextLayout layout(tall, Face("Arial"), 1000.0f, kgeom::Color(), 0, 7,
                             5, true, true);
    layout.LayoutText(context.get());
    // At 96 dpi, 1000 points is 1000 × 96 / 72, about 1333 pixels; the pixel size must end below
    // that.
    EXPECT_LT(layout.GetPixelSize(), 1000.0f * 96 / 72);
  }
  // Three separate layouts of the same text give one warning, so the record of what was reported
  // outlives a single layout.
  ASSERT_EQ(1u, warnings.messages.size());
  // The expected excerpt shows the word followed by blanks where the text has line breaks.
  EXPECT_NE(std::string::npos, warnings.messages[0].find("text \"shrunk    "))
      << warnings.messages[0];

  // Five characters past the limit; IsCut is already true right after construction, before any
  // layout.
  const size_t over = TrivialTextLayout::kMaxCharacters + 5;
  TrivialTextLayout cut(std::wstring(over, L'x'), Face("Arial"), 12.0f,
                        kgeom::Color(), 0, 7, 5, true, true);
  EXPECT_TRUE(cut.IsCut());
  EXPECT_FALSE(plain.IsCut());
  EXPECT_FALSE(cut.LayoutText(context.get()).IsEmpty());
  ASSERT_EQ(3u, warnings.messages.size());  // cut, and shrunk to fit
  EXPECT_NE(std::string::npos,
            warnings.messages[1].find(
                std::to_string(over) + " characters: only the first " +
                std::to_string(TrivialTextLayout::kMaxCharacters)))
      << warnings.messages[1];

  const size_t lines = TrivialTextLayout::kMaxLines + 10;
  std::wstring many;
  // Each line ends in CR LF; dropping the last pair leaves kMaxLines + 10 lines joined by one
  // fewer break.
  for (size_t i = 0; i < lines; ++i) many += L"y\r\n";
  many.resize(many.size() - 2);
  TrivialTextLayout tall_cut(many, Face("Arial"), 4.0f, kgeom::Color(), 0, 7, 5,
                             true, true);
  EXPECT_TRUE(tall_cut.IsCut());
  tall_cut.LayoutText(context.get());
  // Only kMaxLines lines are laid out.
  EXPECT_EQ(static_cast<int>(TrivialTextLayout::kMaxLines),
            tall_cut.GetLineCount());
  ASSERT_EQ(4u, warnings.messages.size());
  // The fourth warning names the full line count of the text, not the number that was kept.
  EXPECT_NE(std::string::npos,
            warnings.messages[3].find(std::to_string(lines) + " lines"))
      << warnings.messages[3];
}

}  // namespace
