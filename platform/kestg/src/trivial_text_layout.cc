#include "kestfont/trivial_text_layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kcore/text_encoding.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "kplat/kest_tracer.h"
#include "text_engine.h"

namespace kestfont {
namespace {

using kestg_internal::PangoAttrListHandle;
using kestg_internal::PangoFontDescriptionHandle;
using kestg_internal::PangoLayoutHandle;

// A long text is laid out in pieces of at most this many lines, or of about
// this many bytes, cut at line breaks: the text engine's cost per line grows
// with the lines before it in the same layout. A text within one piece is
// laid out whole, exactly as the engine would.
constexpr size_t kPieceLines = 64;
constexpr size_t kPieceBytes = 64 * 1024;

// How much of a text a warning shows.
constexpr size_t kPreviewCharacters = 24;

// The text as UTF-8 with NULs dropped and, without `multi_line`, each CR,
// LF and CRLF turned into one blank; at most `max_chars` characters.
// `*whole` gets the number of characters of the whole text so prepared.
std::string PrepareText(const std::wstring& text, bool multi_line,
                        size_t max_chars, size_t* whole) {
  std::wstring w;
  w.reserve(std::min(text.size(), max_chars));
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\0') continue;
    if (!multi_line && (c == L'\r' || c == L'\n')) {
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      c = L' ';
    }
    if (count++ < max_chars) w.push_back(c);
  }
  *whole = count;
  return kcore::WideStrToUtf8(w);
}

// The length in bytes of the line break that begins at `utf8[i]`, or 0 when
// none does: the text engine breaks at CR, LF, CRLF, U+2028 and U+2029.
size_t BreakAt(const std::string& utf8, size_t i) {
  const unsigned char c = static_cast<unsigned char>(utf8[i]);
  if (c == '\n') return 1;
  if (c == '\r') return i + 1 < utf8.size() && utf8[i + 1] == '\n' ? 2 : 1;
  if (c == 0xE2 && i + 2 < utf8.size() &&
      static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
       static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
    return 3;
  }
  return 0;
}

// Keeps the first `max_lines` lines of `utf8` (without the break after the
// last of them) and returns how many lines the whole text had.
size_t CutToLines(std::string& utf8, size_t max_lines) {
  size_t lines = 1;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const size_t brk = BreakAt(utf8, i);
    if (brk == 0) continue;
    if (lines == max_lines) {
      size_t total = lines;
      for (size_t j = i; j < utf8.size(); ++j) {
        const size_t more = BreakAt(utf8, j);
        if (more == 0) continue;
        ++total;
        j += more - 1;
      }
      utf8.resize(i);
      return total;
    }
    ++lines;
    i += brk - 1;
  }
  return lines;
}

// The lines of a prepared text and the byte ranges of the pieces it is laid
// out in; the breaks between pieces belong to neither.
struct TextShape {
  size_t lines = 1;
  size_t longest = 0;  // characters of the longest line
  std::vector<std::pair<size_t, size_t>> pieces;
};

TextShape ShapeOf(const std::string& utf8) {
  TextShape shape;
  size_t current = 0;
  size_t piece_begin = 0;
  size_t piece_lines = 1;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    const size_t break_begin = i;
    const size_t brk = BreakAt(utf8, i);
    if (brk == 0) {
      ++current;
      continue;
    }
    i += brk - 1;
    shape.longest = std::max(shape.longest, current);
    current = 0;
    ++shape.lines;
    if (piece_lines >= kPieceLines ||
        break_begin - piece_begin >= kPieceBytes) {
      shape.pieces.emplace_back(piece_begin, break_begin);
      piece_begin = i + 1;
      piece_lines = 1;
    } else {
      ++piece_lines;
    }
  }
  shape.longest = std::max(shape.longest, current);
  shape.pieces.emplace_back(piece_begin, utf8.size());
  return shape;
}

// The first characters of `utf8` on one line, for a warning.
std::string Preview(const std::string& utf8) {
  std::string out;
  size_t chars = 0;
  size_t i = 0;
  for (; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80 && chars++ == kPreviewCharacters) break;
    out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  if (i < utf8.size()) out += "...";
  return out;
}

// True the first time it is asked about `text` (within a bounded memory of
// texts already reported).
bool FirstWarningFor(const std::string& text) {
  static std::mutex mu;
  static std::unordered_set<size_t>* const seen =
      new std::unordered_set<size_t>();
  constexpr size_t kRemembered = 4096;
  const size_t key = std::hash<std::string>()(text);
  std::lock_guard<std::mutex> lock(mu);
  if (seen->size() >= kRemembered) seen->clear();
  return seen->insert(key).second;
}

// Whether the lines of `layout` can sit anywhere but at its left edge: the
// alignment is not left, or a line runs right to left (the engine then
// aligns it to the right). Pieces of such a text are then given the width
// of the widest piece, so that each line is aligned as in one layout.
bool AlignsToWidth(PangoLayout* layout, int alignment) {
  if (alignment == TrivialTextLayout::kAlignRight ||
      alignment == TrivialTextLayout::kAlignCenter) {
    return true;
  }
  for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr;
       l = l->next) {
    const PangoLayoutLine* line = static_cast<PangoLayoutLine*>(l->data);
    if (line->resolved_dir == PANGO_DIRECTION_RTL) return true;
  }
  return false;
}

// `a` grown to hold `b`; empty rectangles (no width or no height) add
// nothing.
void Unite(PangoRectangle& a, bool& a_set, const PangoRectangle& b) {
  if (b.width <= 0 || b.height <= 0) return;
  if (!a_set) {
    a = b;
    a_set = true;
    return;
  }
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width);
  const int y1 = std::max(a.y + a.height, b.y + b.height);
  a = PangoRectangle{x0, y0, x1 - x0, y1 - y0};
}

PangoAlignment ToPangoAlignment(int alignment) {
  switch (alignment) {
    case TrivialTextLayout::kAlignRight:
      return PANGO_ALIGN_RIGHT;
    case TrivialTextLayout::kAlignCenter:
      return PANGO_ALIGN_CENTER;
    default:
      return PANGO_ALIGN_LEFT;
  }
}

// The anchor's place in the block as fractions of its width (from the left)
// and height (from the top).
void AnchorFractions(int anchor, double& fx, double& fy) {
  if (anchor < TrivialTextLayout::kAnchorBottomLeft ||
      anchor > TrivialTextLayout::kAnchorTopRight) {
    anchor = TrivialTextLayout::kAnchorTopLeft;
  }
  const int column = (anchor - 1) % 3;  // 0 left, 1 middle, 2 right
  const int row = (anchor - 1) / 3;     // 0 bottom, 1 middle, 2 top
  fx = column * 0.5;
  fy = 1.0 - row * 0.5;
}

// One character found in a laid-out text: where it stands (its piece and its
// byte in the piece), so that a report can list characters in text order
// although lines are walked in visual order, and the family that draws it.
struct FoundCharacter {
  size_t piece;
  int offset;
  gunichar c;
  const char* family;  // owned by the caller's list of families
  bool operator<(const FoundCharacter& o) const {
    return piece != o.piece ? piece < o.piece : offset < o.offset;
  }
};

// The entries of `found` with a character not in `skip`, in text order, the
// first of each character only.
std::vector<FoundCharacter> FirstInTextOrder(
    std::vector<FoundCharacter> found,
    const std::unordered_set<gunichar>& skip) {
  std::stable_sort(found.begin(), found.end());
  std::unordered_set<gunichar> seen;
  std::vector<FoundCharacter> out;
  for (const FoundCharacter& f : found) {
    if (skip.count(f.c) == 0 && seen.insert(f.c).second) out.push_back(f);
  }
  return out;
}

}  // namespace

TrivialTextLayout::TrivialTextLayout(const std::wstring& text,
                                     const kcore::SmartPtr<FontFace>& face,
                                     float size_in_points,
                                     const kgeom::Color& color, int alignment,
                                     int anchor, int face_representation,
                                     bool multi_line, bool logical_extent)
    : face_(face),
      size_in_points_(size_in_points),
      color_(color),
      alignment_(alignment),
      anchor_(anchor),
      face_representation_(face_representation),
      logical_extent_(logical_extent) {
  size_t whole = 0;
  utf8_ = PrepareText(text, multi_line, kMaxCharacters, &whole);
  if (whole > kMaxCharacters) cut_chars_ = whole;
  const size_t lines = CutToLines(utf8_, kMaxLines);
  if (lines > kMaxLines) cut_lines_ = lines;
  if (face_ == nullptr)
    face_ = FontLib::Instance().GetFontFace(kcore::Symbol::EMPTY, false, false);
}

TrivialTextLayout::~TrivialTextLayout() = default;

void TrivialTextLayout::SetUnderline(bool on) { underline_ = on; }
void TrivialTextLayout::SetStrikeout(bool on) { strikeout_ = on; }

int TrivialTextLayout::GetLineCount() const {
  return laid_ ? laid_->line_count : 0;
}

void TrivialTextLayout::WarnOfBounds(double wanted_px, double px) const {
  if (!FirstWarningFor(utf8_)) return;
  const kplat::KestTracer trace("kestfont", "TrivialTextLayout");
  const std::string preview = Preview(utf8_);
  if (cut_chars_ != 0) {
    trace(kplat::kTraceWarning,
          "text \"%s\" has %zu characters: only the first %zu are laid out\n",
          preview.c_str(), cut_chars_, kMaxCharacters);
  }
  if (cut_lines_ != 0) {
    trace(kplat::kTraceWarning,
          "text \"%s\" has %zu lines: only the first %zu are laid out\n",
          preview.c_str(), cut_lines_, kMaxLines);
  }
  if (px < wanted_px) {
    trace(kplat::kTraceWarning,
          "text \"%s\" is drawn at %.4g pixels instead of %.4g, to stay "
          "within a size of %.0f pixels and a block of %.0f pixels\n",
          preview.c_str(), px, wanted_px, double{kMaxPixelSize},
          double{kMaxBlockPixels});
  }
}

kgeom::FBox2D TrivialTextLayout::LayoutText(kestcontext::Context2D* context) {
  box_ = kgeom::FBox2D();
  pixel_size_ = 0.0f;
  laid_.reset();
  if (context == nullptr) return box_;

  const float dpi = context->GetResolution();
  const double wanted_px = static_cast<double>(size_in_points_) * dpi / 72.0;
  if (!std::isfinite(wanted_px) || !(wanted_px > 0.0)) return box_;
  const TextShape shape = ShapeOf(utf8_);
  // A glyph advances at most about 4 em and a line takes at most about 2 em
  // (generous for every common face), which keeps the block, and the text
  // engine's integer units, within bounds.
  double px = std::min<double>(wanted_px, kMaxPixelSize);
  px = std::min<double>(
      px, kMaxBlockPixels /
              (4.0 * static_cast<double>(std::max<size_t>(shape.longest, 1))));
  px = std::min<double>(
      px, kMaxBlockPixels / (2.0 * static_cast<double>(shape.lines)));
  if (IsCut() || px < wanted_px) WarnOfBounds(wanted_px, px);
  const int pango_size = static_cast<int>(px * PANGO_SCALE);
  if (pango_size <= 0) return box_;

  const bool antialias = (face_representation_ & kFaceAntialiased) != 0;
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  PangoContext* engine = kestg_internal::EnginePangoContext(antialias);
  PangoFontDescriptionHandle desc(
      pango_font_description_copy_static(face_->GetDescription().desc.get()));
  pango_font_description_set_absolute_size(desc.get(), pango_size);

  auto laid = std::make_unique<Laid>();
  laid->pieces.reserve(shape.pieces.size());
  std::vector<PangoRectangle> logicals;
  logicals.reserve(shape.pieces.size());
  std::vector<PangoRectangle> inks;
  inks.reserve(shape.pieces.size());
  for (const auto& range : shape.pieces) {
    PangoLayoutHandle layout(pango_layout_new(engine));
    pango_layout_set_font_description(layout.get(), desc.get());  // copies
    // Each line runs in the direction of its first strong character (one
    // without runs as the line before it), and the engine swaps left and
    // right alignment for a right-to-left line: see the class comment.
    pango_layout_set_auto_dir(layout.get(), TRUE);
    pango_layout_set_alignment(layout.get(), ToPangoAlignment(alignment_));
    if (underline_ || strikeout_) {
      PangoAttrListHandle attrs(pango_attr_list_new());
      if (underline_)
        pango_attr_list_insert(
            attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      if (strikeout_)
        pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
      pango_layout_set_attributes(layout.get(),
                                  attrs.get());  // takes its own reference
    }
    pango_layout_set_text(layout.get(), utf8_.data() + range.first,
                          static_cast<int>(range.second - range.first));
    PangoRectangle ink;
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), &ink, &logical);
    laid->pieces.push_back(Laid::Piece{std::move(layout), 0.0, 0.0});
    inks.push_back(ink);
    logicals.push_back(logical);
  }
  // Pieces of one text share its width, so that their lines align as the
  // lines of one layout would.
  if (laid->pieces.size() > 1) {
    int widest = 0;
    for (const PangoRectangle& r : logicals) widest = std::max(widest, r.width);
    for (size_t i = 0; i < laid->pieces.size(); ++i) {
      PangoLayout* layout = laid->pieces[i].layout.get();
      if (logicals[i].width == widest || !AlignsToWidth(layout, alignment_))
        continue;
      pango_layout_set_width(layout, widest);
      pango_layout_get_extents(layout, &inks[i], &logicals[i]);
    }
  }
  // The pieces stacked: each begins where the one before ends.
  PangoRectangle ink_all{0, 0, 0, 0};
  bool has_ink = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int top = 0;
  int line_count = 0;
  for (size_t i = 0; i < laid->pieces.size(); ++i) {
    PangoRectangle ink = inks[i];
    PangoRectangle logical = logicals[i];
    ink.y += top;
    logical.y += top;
    Unite(ink_all, has_ink, ink);
    if (i == 0) {
      x0 = logical.x, y0 = logical.y;
      x1 = logical.x + logical.width, y1 = logical.y + logical.height;
    } else {
      x0 = std::min(x0, logical.x), y0 = std::min(y0, logical.y);
      x1 = std::max(x1, logical.x + logical.width);
      y1 = std::max(y1, logical.y + logical.height);
    }
    laid->pieces[i].y = static_cast<double>(top) / PANGO_SCALE;
    top += logicals[i].height;
    line_count += pango_layout_get_line_count(laid->pieces[i].layout.get());
  }
  const PangoRectangle logical_all{x0, y0, x1 - x0, y1 - y0};
  const PangoRectangle& e = logical_extent_ ? logical_all : ink_all;
  const double ex = static_cast<double>(e.x) / PANGO_SCALE;
  const double ey = static_cast<double>(e.y) / PANGO_SCALE;
  const double ew = static_cast<double>(e.width) / PANGO_SCALE;
  const double eh = static_cast<double>(e.height) / PANGO_SCALE;

  double fx = 0.0;
  double fy = 0.0;
  AnchorFractions(anchor_, fx, fy);
  laid->anchor_x = ex + fx * ew;
  laid->anchor_y = ey + fy * eh;
  laid->dpi = dpi;
  laid->line_count = line_count;

  pixel_size_ = static_cast<float>(pango_size) / PANGO_SCALE;
  // The ink extent of a text with nothing to draw (blanks only, or no text)
  // has no width or no height: the box stays empty.
  if (logical_extent_ ? eh > 0.0 : (ew > 0.0 && eh > 0.0)) {
    box_ = kgeom::FBox2D(static_cast<float>(ex - laid->anchor_x),
                         static_cast<float>(ey - laid->anchor_y),
                         static_cast<float>(ex + ew - laid->anchor_x),
                         static_cast<float>(ey + eh - laid->anchor_y));
  }
  laid_ = std::move(laid);
  return box_;
}

TrivialTextLayout::GlyphCoverage TrivialTextLayout::GetGlyphCoverage() const {
  GlyphCoverage coverage;
  if (laid_ == nullptr) return coverage;
  std::vector<FoundCharacter> missing;
  std::vector<FoundCharacter> substituted;
  // The families of the runs drawn in another face, each once; the strings
  // stay put while FoundCharacter points at them.
  std::vector<std::unique_ptr<std::string>> families;
  const char* own_family = face_->GetFamily().c_str();

  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  for (size_t p = 0; p < laid_->pieces.size(); ++p) {
    PangoLayout* layout = laid_->pieces[p].layout.get();
    const char* text = pango_layout_get_text(layout);
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr;
         l = l->next) {
      const PangoLayoutLine* line = static_cast<PangoLayoutLine*>(l->data);
      for (GSList* r = line->runs; r != nullptr; r = r->next) {
        const PangoGlyphItem* run = static_cast<PangoGlyphItem*>(r->data);
        const PangoItem* item = run->item;
        const PangoGlyphString* glyphs = run->glyphs;
        // A glyph that no font has is the character's code with the unknown
        // flag; invalid input has every bit set, so its character is read
        // from the text.
        for (int g = 0; g < glyphs->num_glyphs; ++g) {
          const PangoGlyph glyph = glyphs->glyphs[g].glyph;
          if ((glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0) continue;
          const int offset = item->offset + glyphs->log_clusters[g];
          const gunichar c = glyph == PANGO_GLYPH_INVALID_INPUT
                                 ? g_utf8_get_char(text + offset)
                                 : glyph & ~PANGO_GLYPH_UNKNOWN_FLAG;
          missing.push_back(FoundCharacter{p, offset, c, nullptr});
        }
        if (item->analysis.font == nullptr) continue;
        PangoFontDescriptionHandle desc(
            pango_font_describe(item->analysis.font));
        const char* family =
            desc == nullptr ? nullptr
                            : pango_font_description_get_family(desc.get());
        if (family == nullptr ||
            kestg_internal::SameFamilyName(family, own_family)) {
          continue;
        }
        auto known =
            std::find_if(families.begin(), families.end(),
                         [family](const std::unique_ptr<std::string>& f) {
                           return *f == family;
                         });
        if (known == families.end())
          known = families.insert(known, std::make_unique<std::string>(family));
        const char* end = text + item->offset + item->length;
        for (const char* c = text + item->offset; c < end;
             c = g_utf8_next_char(c)) {
          const gunichar u = g_utf8_get_char(c);
          if (!g_unichar_isgraph(u)) continue;  // draws nothing
          substituted.push_back(FoundCharacter{p, static_cast<int>(c - text), u,
                                               (*known)->c_str()});
        }
      }
    }
  }
  std::unordered_set<gunichar> missing_set;
  for (const FoundCharacter& f : FirstInTextOrder(std::move(missing), {})) {
    coverage.missing.push_back(static_cast<wchar_t>(f.c));
    missing_set.insert(f.c);
  }
  for (const FoundCharacter& f :
       FirstInTextOrder(std::move(substituted), missing_set)) {
    coverage.substituted.push_back(static_cast<wchar_t>(f.c));
    std::vector<std::string>& named = coverage.substitute_families;
    if (std::find(named.begin(), named.end(), f.family) == named.end())
      named.emplace_back(f.family);
  }
  return coverage;
}

}  // namespace kestfont
