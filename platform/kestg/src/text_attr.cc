/*
 * Holds four style flags, all off when made, and packs the ones that are set into a byte of style
 * bits.
 */
#include "attrs/text_attr.h"

namespace attrs {

TextAttr::TextAttr() : bold_(0), italic_(0), underline_(0), strikeout_(0) {}

TextAttr::~TextAttr() = default;

uint8_t TextAttr::GetStyleBits() const {
  return static_cast<uint8_t>(
      (bold_ ? kStyleBold : 0) | (italic_ ? kStyleItalic : 0) |
      (underline_ ? kStyleUnderline : 0) | (strikeout_ ? kStyleStrikeout : 0));
}

}  // namespace attrs
