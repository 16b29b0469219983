#ifndef KESTFONT_TRIVIAL_TEXT_LAYOUT_H_
#define KESTFONT_TRIVIAL_TEXT_LAYOUT_H_

#include <memory>
#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kestfont/font_face.h"
#include "kgeom/color.h"
#include "kgeom/geometry.h"

namespace kestcontext {
class Context2D;
}

namespace kestfont {

// Lays out a short text (a label, a watermark) in one face and size: no
// wrapping, lines broken only where the text breaks them. It measures the
// text for a drawing context and is then drawn by Context2D::DrawText.
//
// The text block is the box of all lines; lines are aligned inside it. The
// anchor is the point of the block that sits at the layout's origin: it is
// (0, 0) of the box LayoutText returns and the point that DrawText puts at
// the position it is given and rotates about.
//
// Each line runs in the direction of its first strong character: one that
// begins with an Arabic or Hebrew letter runs right to left (a Latin word
// after that letter stands to its left), one without a strong character
// runs as the line before it (left to right at the start of a text). In a
// right-to-left line left and right alignment swap, so that kAlignLeft puts
// it flush with the right edge of the block, where it starts. Characters
// the face lacks are drawn in another installed face that has them; those
// that no installed face has show as boxes (GetGlyphCoverage lists both).
//
// Sizes are bounded so that every layout can be drawn: the size in pixels
// (points × dpi / 72) is at most kMaxPixelSize, and is lowered further for
// a very long line or very many lines so that the block stays within
// kMaxBlockPixels in both directions. A size that is not a positive finite
// number lays out nothing (an empty box). The work is bounded too: only the
// first kMaxCharacters characters and the first kMaxLines lines of a text
// are laid out (a line costs the text engine about as much as a few dozen
// characters), and the time and memory of a layout grow linearly with the
// text. When a text is cut or its size lowered to stay within these bounds,
// a warning says so on the tracer ("kestfont", "TrivialTextLayout"), once
// per text for the life of the process (a text drawn at every redraw is
// not reported again).
//
// One object is used by one thread at a time; different objects may be laid
// out and drawn on different threads at once (the text engine serialises
// what it must). The layout is cheap to make; the work, about 10
// microseconds for a short text, is in LayoutText.
class TrivialTextLayout {
 public:
  // Alignment of the lines inside the block (the attrs::ColumnAlignment
  // values). Other values align left.
  static constexpr int kAlignLeft = 0;
  static constexpr int kAlignRight = 1;
  static constexpr int kAlignCenter = 2;

  // Anchors, numbered as the keys of a numeric keypad are laid out.
  // Other values are taken as kAnchorTopLeft.
  static constexpr int kAnchorBottomLeft = 1;
  static constexpr int kAnchorBottom = 2;
  static constexpr int kAnchorBottomRight = 3;
  static constexpr int kAnchorLeft = 4;
  static constexpr int kAnchorCenter = 5;
  static constexpr int kAnchorRight = 6;
  static constexpr int kAnchorTopLeft = 7;
  static constexpr int kAnchorTop = 8;
  static constexpr int kAnchorTopRight = 9;

  // Face representation: bits saying how glyphs are drawn. kFaceFilled and
  // kFaceOutline may be combined (filled, then outlined); a value with
  // neither bit draws filled. kFaceAntialiased smooths the edges. The
  // representation never changes the measured box.
  static constexpr int kFaceFilled = 1;
  static constexpr int kFaceOutline = 2;
  static constexpr int kFaceAntialiased = 4;

  // Bounds on what is laid out (see the class comment).
  static constexpr float kMaxPixelSize = 8192.0f;
  static constexpr float kMaxBlockPixels = 1048576.0f;
  static constexpr size_t kMaxCharacters = size_t{1} << 20;
  static constexpr size_t kMaxLines = size_t{1} << 14;

  // `text` is laid out in `face` (null: the default sans face of FontLib)
  // at `size_in_points`, drawn in `color`. `alignment`, `anchor` and
  // `face_representation` take the values above. With `multi_line` a CR,
  // a LF and a CRLF each break a line; without it each of them shows as
  // one blank. With `logical_extent` the box is the typographic extent
  // (the advance widths and each line's full ascent and descent, so it does
  // not depend on which letters the text holds and includes blanks); without
  // it the box is the ink extent, tight around what is drawn. NUL characters
  // are dropped.
  TrivialTextLayout(const std::wstring& text,
                    const kcore::SmartPtr<FontFace>& face, float size_in_points,
                    const kgeom::Color& color, int alignment, int anchor,
                    int face_representation, bool multi_line,
                    bool logical_extent);
  ~TrivialTextLayout();

  TrivialTextLayout(const TrivialTextLayout&) = delete;
  TrivialTextLayout& operator=(const TrivialTextLayout&) = delete;

  // Underline and strike-out lines; they are drawn, and do not change the
  // measured box. Take effect at the next LayoutText.
  void SetUnderline(bool on);
  void SetStrikeout(bool on);

  // Lays the text out at the resolution of `context` (a measuring context
  // will do) and returns the block's box in device pixels, relative to the
  // anchor, with y running downwards. The layout is kept, and DrawText on
  // any context of the same resolution draws it without laying it out
  // again. An empty text gives a box of zero width and the
  // height of one line (logical extent) or an empty box (ink extent). A
  // null context, or a size that is not positive, gives an empty box.
  kgeom::FBox2D LayoutText(kestcontext::Context2D* context);

  // The box of the last LayoutText; empty before the first.
  const kgeom::FBox2D& GetBox() const { return box_; }
  // The size in pixels the last LayoutText used, after bounding; 0 before.
  float GetPixelSize() const { return pixel_size_; }
  // The number of lines of the last LayoutText; 0 before.
  int GetLineCount() const;
  // Whether the text was longer than kMaxCharacters or kMaxLines and only
  // its beginning is laid out.
  bool IsCut() const { return cut_chars_ != 0 || cut_lines_ != 0; }

  // What the last LayoutText drew otherwise than in the layout's face.
  struct GlyphCoverage {
    // Characters that no installed font can draw: they show as boxes
    // holding their code.
    std::wstring missing;
    // Characters drawn, but in another installed face that has them (the
    // text engine's fallback for characters the layout's face lacks), and
    // the families of those faces.
    std::wstring substituted;
    std::vector<std::string> substitute_families;
  };
  // Each character is listed once, in the order of its first appearance in
  // the text; blanks and other characters that draw nothing are not
  // listed. Only what was laid out counts (see IsCut). Empty before the
  // first LayoutText. Walks the laid-out glyphs, about the cost of drawing
  // the text; LayoutText itself does none of this work.
  GlyphCoverage GetGlyphCoverage() const;

  const kcore::SmartPtr<FontFace>& GetFace() const { return face_; }
  const kgeom::Color& GetColor() const { return color_; }
  float GetSizeInPoints() const { return size_in_points_; }
  int GetFaceRepresentation() const { return face_representation_; }

  // The laid-out text for the library's drawing code; null before the first
  // LayoutText.
  struct Laid;
  const Laid* GetLaid() const { return laid_.get(); }

 private:
  // Traces, once per text, that it was cut or its size lowered.
  void WarnOfBounds(double wanted_px, double px) const;

  std::string utf8_;  // the text to lay out, line breaks already handled
  // The text's characters and lines when it was cut to a bound, else 0.
  size_t cut_chars_ = 0;
  size_t cut_lines_ = 0;
  kcore::SmartPtr<FontFace> face_;
  float size_in_points_;
  kgeom::Color color_;
  int alignment_;
  int anchor_;
  int face_representation_;
  bool logical_extent_;
  bool underline_ = false;
  bool strikeout_ = false;

  kgeom::FBox2D box_;
  float pixel_size_ = 0.0f;
  std::unique_ptr<Laid> laid_;
};

}  // namespace kestfont

#endif  // KESTFONT_TRIVIAL_TEXT_LAYOUT_H_
