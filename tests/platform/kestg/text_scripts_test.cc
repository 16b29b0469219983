// Texts in other scripts than Latin: which characters a layout can draw and
// in which face, Chinese drawn with the installed CJK face on screen and in
// PDF, and right-to-left lines. The machine is set up by
// scripts/install-deps (Liberation, DejaVu and WenQuanYi Micro Hei faces).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/symbol.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"

namespace {

using kestfont::TrivialTextLayout;

const wchar_t kChinese[] = L"\u673a\u5bc6\u6587\u4ef6";  // "confidential file"
const wchar_t kArabic[] = L"\u0645\u0631\u062d\u0628\u0627";  // "hello"
const char kCjkFamily[] = "WenQuanYi Micro Hei";

kcore::SmartPtr<kestfont::FontFace> Face(const char* name) {
  return kestfont::FontLib::Instance().GetFontFace(kcore::Symbol(name), false,
                                                   false);
}

TEST(TrivialTextLayoutTest, ReportsCharactersDrawnOutsideItsFace) {
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  struct Case {
    const char* name;
    std::wstring text;
    const char* face;
    std::wstring missing;
    std::wstring substituted;
    std::vector<std::string> families;
  };
  const Case kCases[] = {
      {"latin", L"Confidential \u00e9t\u00e9", "Arial", L"", L"", {}},
      // Private-use characters of plane 15 and 16 are in no installed font;
      // each is listed once, blanks and line breaks never.
      {"no font",
       L"x\U000F0000 y\n\U0010FFFD\U000F0000",
       "Arial",
       L"\U000F0000\U0010FFFD",
       L"",
       {}},
      // Control characters show as boxes too.
      {"control",
       L"a\x01"
       L"b\tc",
       "Arial",
       L"\x01",
       L"",
       {}},
      {"chinese in arial",
       std::wstring(kChinese) + L" A",
       "Arial",
       L"",
       kChinese,
       {kCjkFamily}},
      {"chinese in its face", kChinese, kCjkFamily, L"", L"", {}},
      // Listed in the order of the text, not of the right-to-left line.
      {"arabic and chinese",
       std::wstring(kArabic) + L" ada " + kChinese,
       "Liberation Sans",
       L"",
       std::wstring(kArabic) + kChinese,
       {"DejaVu Sans", kCjkFamily}},
      {"both",
       std::wstring(L"\U000F0000") + kChinese,
       "Arial",
       L"\U000F0000",
       kChinese,
       {kCjkFamily}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TrivialTextLayout layout(c.text, Face(c.face), 24.0f, kgeom::Color(), 0, 7,
                             5, true, true);
    EXPECT_TRUE(layout.GetGlyphCoverage().missing.empty());  // not laid out
    layout.LayoutText(context.get());
    const TrivialTextLayout::GlyphCoverage coverage = layout.GetGlyphCoverage();
    EXPECT_EQ(c.missing, coverage.missing);
    EXPECT_EQ(c.substituted, coverage.substituted);
    EXPECT_EQ(c.families, coverage.substitute_families);
  }
}

// A white page of `width` × 80 pixels with `text` drawn in black at 36
// points (48 pixels), its top-left corner at (4, 4).
std::unique_ptr<kestcontext::Context2D> Draw(const std::wstring& text,
                                             const char* face,
                                             unsigned width = 260,
                                             int alignment = 0) {
  auto page = kestcontext::Context2D::CreateImage(width, 80, 96.0f);
  page->FillPage(kgeom::Color(1, 1, 1, 1));
  TrivialTextLayout layout(text, Face(face), 36.0f, kgeom::Color(0, 0, 0, 1),
                           alignment, 7, 5, true, true);
  page->DrawText(layout, kgeom::DPoint2D(4, 4), 0.0f);
  return page;
}

bool Dark(const kestcontext::Context2D& page, unsigned x, unsigned y) {
  uint8_t p[4];
  return page.GetPixel(x, y, p) && p[0] < 128;
}

// Of the pixels dark on either page, the share that is dark on one only.
double Difference(const kestcontext::Context2D& a,
                  const kestcontext::Context2D& b) {
  int either = 0;
  int one = 0;
  for (unsigned y = 0; y < a.GetHeight(); ++y) {
    for (unsigned x = 0; x < a.GetWidth(); ++x) {
      const bool da = Dark(a, x, y);
      const bool db = Dark(b, x, y);
      either += da || db;
      one += da != db;
    }
  }
  return either == 0 ? 0.0 : static_cast<double>(one) / either;
}

// How much of the top and of the bottom row of a page's ink is dark, the
// smaller of the two: a box drawn for a character no font has is framed, so
// a row of boxes has both rows nearly all dark; glyphs seldom have either.
double FrameRows(const kestcontext::Context2D& page) {
  unsigned x0 = page.GetWidth(), x1 = 0, y0 = page.GetHeight(), y1 = 0;
  for (unsigned y = 0; y < page.GetHeight(); ++y) {
    for (unsigned x = 0; x < page.GetWidth(); ++x) {
      if (!Dark(page, x, y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x0 > x1) return 0.0;
  auto row = [&](unsigned y) {
    int dark = 0;
    for (unsigned x = x0; x <= x1; ++x) dark += Dark(page, x, y);
    return static_cast<double>(dark) / (x1 - x0 + 1);
  };
  return std::min(row(y0), row(y1));
}

TEST(TrivialTextLayoutTest, DrawsChineseWithTheInstalledFace) {
  // Characters no font has draw as boxes.
  EXPECT_GT(FrameRows(*Draw(L"\U000F0000\U000F0001\U000F0002", "Arial")), 0.8);
  // Asked for in Arial, as a definition would, the characters come from the
  // CJK face: glyphs, not boxes, and the pixels of that face.
  auto in_arial = Draw(kChinese, "Arial");
  EXPECT_LT(FrameRows(*in_arial), 0.3);
  EXPECT_LT(Difference(*in_arial, *Draw(kChinese, kCjkFamily)), 0.01);
}

// What `pdffonts` says about the fonts of a PDF file; empty when it cannot
// be run.
std::string PdfFonts(const std::string& path) {
  std::string out;
  FILE* pipe = popen(("pdffonts '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(TrivialTextLayoutTest, EmbedsTheChineseFaceInPdf) {
  const std::string path =
      testing::TempDir() + "kestg_chinese_" + std::to_string(getpid()) + ".pdf";
  auto pdf = kestcontext::Context2D::CreatePdf(path, 400, 100, 96.0f);
  ASSERT_NE(nullptr, pdf);
  TrivialTextLayout layout(kChinese, Face("Arial"), 36.0f,
                           kgeom::Color(0, 0, 0, 1), 0, 7, 5, true, true);
  ASSERT_TRUE(pdf->DrawText(layout, kgeom::DPoint2D(4, 4), 0.0f));
  ASSERT_TRUE(pdf->Finish());
  const std::string fonts = PdfFonts(path);
  std::remove(path.c_str());

  // pdffonts lists each font on a line: name, type, encoding, then "yes" or
  // "no" for embedded, subset and unicode map.
  std::string line;
  for (size_t begin = 0, end; begin < fonts.size(); begin = end + 1) {
    end = fonts.find('\n', begin);
    if (end == std::string::npos) end = fonts.size();
    const std::string l = fonts.substr(begin, end - begin);
    if (l.find("WenQuanYi") != std::string::npos) line = l;
  }
  ASSERT_FALSE(line.empty()) << fonts;
  EXPECT_NE(std::string::npos, line.find(" yes ")) << "not embedded: " << line;
}

// The columns of a page that hold ink.
std::vector<bool> InkColumns(const kestcontext::Context2D& page) {
  std::vector<bool> columns(page.GetWidth(), false);
  for (unsigned x = 0; x < page.GetWidth(); ++x)
    for (unsigned y = 0; y < page.GetHeight() && !columns[x]; ++y)
      columns[x] = Dark(page, x, y);
  return columns;
}

TEST(TrivialTextLayoutTest, LineTakesItsDirectionFromItsFirstStrongCharacter) {
  // Right to left, "ada" stands at the left end of the line, as in the
  // left-to-right line that begins with it; laid out left to right, the
  // Arabic word would come first.
  const std::vector<bool> ada_ink = InkColumns(*Draw(L"ada", "Arial"));
  size_t ada_end = ada_ink.size();
  while (ada_end > 0 && !ada_ink[ada_end - 1]) --ada_end;
  ASSERT_GT(ada_end, 4u);
  const std::vector<bool> ada(ada_ink.begin(), ada_ink.begin() + ada_end);
  const std::vector<bool> rtl_ink =
      InkColumns(*Draw(std::wstring(kArabic) + L" ada", "Arial"));
  const std::vector<bool> ltr_ink =
      InkColumns(*Draw(L"ada " + std::wstring(kArabic), "Arial"));
  EXPECT_EQ(ada, std::vector<bool>(ltr_ink.begin(), ltr_ink.begin() + ada_end));
  EXPECT_EQ(ada, std::vector<bool>(rtl_ink.begin(), rtl_ink.begin() + ada_end));
  // The blank follows "ada" on the page, then the Arabic word.
  EXPECT_FALSE(rtl_ink[ada_end]);
}

// In a block aligned left, a right-to-left line is flush right, as its
// readers expect; in a long text laid out in pieces it stays so.
TEST(TrivialTextLayoutTest, RightToLeftLinesAlignToTheirStart) {
  constexpr int kLines = 150;
  std::wstring text = L"WWWWWWWWWW";
  for (int i = 1; i < kLines; ++i) text += L"\n" + std::wstring(kArabic);
  auto context = kestcontext::Context2D::CreateMeasuring(96.0f);
  TrivialTextLayout layout(text, Face("Arial"), 8.0f, kgeom::Color(0, 0, 0, 1),
                           TrivialTextLayout::kAlignLeft, 7, 5, true, true);
  const kgeom::FBox2D box = layout.LayoutText(context.get());
  const float line_height = box.GetSize().y / kLines;

  auto page = kestcontext::Context2D::CreateImage(
      static_cast<unsigned>(box.GetSize().x) + 8,
      static_cast<unsigned>(box.GetSize().y) + 8, 96.0f);
  page->FillPage(kgeom::Color(1, 1, 1, 1));
  ASSERT_TRUE(page->DrawText(layout, kgeom::DPoint2D(4, 4), 0.0f));
  // The first and last inked column of one line.
  auto span = [&](int line) {
    std::pair<int, int> s(-1, -1);
    const int y0 = 4 + static_cast<int>(line * line_height);
    const int y1 = 4 + static_cast<int>((line + 1) * line_height);
    for (unsigned x = 0; x < page->GetWidth(); ++x) {
      for (int y = y0; y < y1; ++y) {
        if (!Dark(*page, x, static_cast<unsigned>(y))) continue;
        if (s.first < 0) s.first = static_cast<int>(x);
        s.second = static_cast<int>(x);
        break;
      }
    }
    return s;
  };
  const std::pair<int, int> latin = span(0);
  const std::pair<int, int> arabic = span(1);
  ASSERT_GE(latin.first, 0);
  ASSERT_GE(arabic.first, 0);
  EXPECT_NEAR(latin.second, arabic.second, 2);  // flush right
  EXPECT_GT(arabic.first, latin.first + 10);
  for (int line : {70, 140}) {  // later pieces
    SCOPED_TRACE(line);
    EXPECT_EQ(arabic, span(line));
  }
}

}  // namespace
