#include "kestfont/trivial_text_layout.h"

#include <algorithm>
#include <cmath>

#include "kcore/text_encoding.h"
#include "kestcontext/context2d.h"
#include "kestfont/font_lib.h"
#include "text_engine.h"

namespace kestfont {
namespace {

using kestg_internal::PangoAttrListHandle;
using kestg_internal::PangoFontDescriptionHandle;
using kestg_internal::PangoLayoutHandle;

// The text as UTF-8 with NULs dropped and, without `multi_line`, each CR,
// LF and CRLF turned into one blank.
std::string PrepareText(const std::wstring& text, bool multi_line) {
  std::wstring w;
  w.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\0') continue;
    if (!multi_line && (c == L'\r' || c == L'\n')) {
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      w.push_back(L' ');
      continue;
    }
    w.push_back(c);
  }
  return kcore::WideStrToUtf8(w);
}

// The number of lines and the characters of the longest line, counting the
// breaks the text engine makes: CR, LF, CRLF, U+2028 and U+2029.
void CountLines(const std::string& utf8, size_t& lines, size_t& longest) {
  lines = 1;
  longest = 0;
  size_t current = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    bool brk = false;
    if (c == '\n') {
      brk = true;
    } else if (c == '\r') {
      brk = true;
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == 0xE2 && i + 2 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
      brk = true;
      i += 2;
    }
    if (brk) {
      longest = std::max(longest, current);
      current = 0;
      ++lines;
    } else {
      ++current;
    }
  }
  longest = std::max(longest, current);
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

}  // namespace

TrivialTextLayout::TrivialTextLayout(const std::wstring& text,
                                     const kcore::SmartPtr<FontFace>& face,
                                     float size_in_points,
                                     const kgeom::Color& color, int alignment,
                                     int anchor, int face_representation,
                                     bool multi_line, bool logical_extent)
    : utf8_(PrepareText(text, multi_line)),
      face_(face),
      size_in_points_(size_in_points),
      color_(color),
      alignment_(alignment),
      anchor_(anchor),
      face_representation_(face_representation),
      logical_extent_(logical_extent) {
  if (face_ == nullptr)
    face_ = FontLib::Instance().GetFontFace(kcore::Symbol::EMPTY, false, false);
}

TrivialTextLayout::~TrivialTextLayout() = default;

void TrivialTextLayout::SetUnderline(bool on) { underline_ = on; }
void TrivialTextLayout::SetStrikeout(bool on) { strikeout_ = on; }

int TrivialTextLayout::GetLineCount() const {
  return laid_ ? laid_->line_count : 0;
}

kgeom::FBox2D TrivialTextLayout::LayoutText(kestcontext::Context2D* context) {
  box_ = kgeom::FBox2D();
  pixel_size_ = 0.0f;
  laid_.reset();
  if (context == nullptr) return box_;

  const float dpi = context->GetResolution();
  double px = static_cast<double>(size_in_points_) * dpi / 72.0;
  if (!std::isfinite(px) || !(px > 0.0)) return box_;
  size_t lines = 0;
  size_t longest = 0;
  CountLines(utf8_, lines, longest);
  // A glyph advances at most about 4 em and a line takes at most about 2 em
  // (generous for every common face), which keeps the block, and the text
  // engine's integer units, within bounds.
  px = std::min<double>(px, kMaxPixelSize);
  px = std::min<double>(
      px, kMaxBlockPixels /
              (4.0 * static_cast<double>(std::max<size_t>(longest, 1))));
  px = std::min<double>(px,
                        kMaxBlockPixels / (2.0 * static_cast<double>(lines)));
  const int pango_size = static_cast<int>(px * PANGO_SCALE);
  if (pango_size <= 0) return box_;

  const bool antialias = (face_representation_ & kFaceAntialiased) != 0;
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  PangoLayoutHandle layout(
      pango_layout_new(kestg_internal::EnginePangoContext(antialias)));
  PangoFontDescriptionHandle desc(
      pango_font_description_copy_static(face_->GetDescription().desc.get()));
  pango_font_description_set_absolute_size(desc.get(), pango_size);
  pango_layout_set_font_description(layout.get(), desc.get());  // copies
  pango_layout_set_alignment(layout.get(), ToPangoAlignment(alignment_));
  if (underline_ || strikeout_) {
    PangoAttrListHandle attrs(pango_attr_list_new());
    if (underline_)
      pango_attr_list_insert(attrs.get(),
                             pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (strikeout_)
      pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout.get(),
                                attrs.get());  // takes its own reference
  }
  pango_layout_set_text(layout.get(), utf8_.data(),
                        static_cast<int>(utf8_.size()));

  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), &ink, &logical);
  const PangoRectangle& e = logical_extent_ ? logical : ink;
  const double ex = static_cast<double>(e.x) / PANGO_SCALE;
  const double ey = static_cast<double>(e.y) / PANGO_SCALE;
  const double ew = static_cast<double>(e.width) / PANGO_SCALE;
  const double eh = static_cast<double>(e.height) / PANGO_SCALE;

  auto laid = std::make_unique<Laid>();
  double fx = 0.0;
  double fy = 0.0;
  AnchorFractions(anchor_, fx, fy);
  laid->anchor_x = ex + fx * ew;
  laid->anchor_y = ey + fy * eh;
  laid->dpi = dpi;
  laid->line_count = pango_layout_get_line_count(layout.get());
  laid->layout = std::move(layout);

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

}  // namespace kestfont
