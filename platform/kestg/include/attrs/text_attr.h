#ifndef ATTRS_TEXT_ATTR_H_
#define ATTRS_TEXT_ATTR_H_

#include <cstdint>

#include "kcore/memory_pool.h"
#include "kcore/ref_counted.h"
#include "kcore/symbol.h"
#include "kgeom/color.h"

namespace attrs {

// How the glyphs of a text are painted.
enum TextFillMode : uint32_t {
  kTextFillSolid = 0,   // glyphs filled with the colour
  kTextFillHollow = 1,  // only the glyph outlines, stroked in the colour
};

// The look of a text: font face name, size, colour, style, rotation and
// fill. Shared by reference count between the code that sets a text up and
// the model that shows it; allocated from the viewer's memory pool. Not
// thread-safe: set it up on one thread, then only read it.
class TextAttr : public kcore::RefCounted, public kcore::MemoryPoolAllocated {
 public:
  // The style bits as GetStyleBits reports them.
  static constexpr uint8_t kStyleBold = 1;
  static constexpr uint8_t kStyleItalic = 2;
  static constexpr uint8_t kStyleUnderline = 4;
  static constexpr uint8_t kStyleStrikeout = 8;

  // The default look: empty face name (the platform's sans face), 12 points,
  // opaque black, no style, angle 0, fill mode kTextFillSolid.
  TextAttr();

  // The font face name, as a person writes it ("Arial"); FontLib resolves it.
  const kcore::Symbol& GetFontName() const { return font_name_; }
  void SetFontName(const kcore::Symbol& name) { font_name_ = name; }

  const kgeom::Color& GetColor() const { return color_; }
  void SetColor(const kgeom::Color& color) { color_ = color; }

  // The size in points (1/72 inch); stored as given. Drawing turns it into
  // pixels at the device resolution and bounds it (see TrivialTextLayout).
  float GetSizeInPoints() const { return size_in_points_; }
  void SetSizeInPoints(float size) { size_in_points_ = size; }

  bool IsBold() const { return bold_ != 0; }
  void SetBold(bool on) { bold_ = on ? 1 : 0; }
  bool IsItalic() const { return italic_ != 0; }
  void SetItalic(bool on) { italic_ = on ? 1 : 0; }
  bool IsUnderline() const { return underline_ != 0; }
  void SetUnderline(bool on) { underline_ = on ? 1 : 0; }
  bool IsStrikeout() const { return strikeout_ != 0; }
  void SetStrikeout(bool on) { strikeout_ = on ? 1 : 0; }
  // The four style flags as one value of kStyle* bits.
  uint8_t GetStyleBits() const;

  // The rotation in radians, counter-clockwise as seen on the page, about
  // the centre of the text block.
  float GetAngle() const { return angle_; }
  void SetAngle(float radians) { angle_ = radians; }

  // A TextFillMode value. Values other than kTextFillHollow paint solid.
  uint32_t GetFillMode() const { return fill_mode_; }
  void SetFillMode(uint32_t mode) { fill_mode_ = mode; }
  bool IsHollow() const { return fill_mode_ == kTextFillHollow; }

 protected:
  ~TextAttr() override;

 private:
  kcore::Symbol font_name_;
  kgeom::Color color_;
  float size_in_points_ = 12.0f;
  // One bit each, bold in the lowest bit.
  uint8_t bold_ : 1;
  uint8_t italic_ : 1;
  uint8_t underline_ : 1;
  uint8_t strikeout_ : 1;
  float angle_ = 0.0f;
  uint32_t fill_mode_ = kTextFillSolid;
};

}  // namespace attrs

#endif  // ATTRS_TEXT_ATTR_H_
