#ifndef TOOLS_WATERMARK_CHECK_TEXT_FONT_H_
#define TOOLS_WATERMARK_CHECK_TEXT_FONT_H_

#include <string>

#include "kestfont/font_face.h"
#include "kestfont/trivial_text_layout.h"

namespace wmtool {

// What an author should know about the font of a text, one line each;
// empty when there is nothing to say.

// When `face` names a family that is not installed and is drawn in the
// default face of its style instead, says so, naming both (`key` is the
// definition key that names the font, "font1"). A family replaced by its
// metric-compatible stand-in (Arial by Liberation Sans) is no finding: its
// lines keep their length, and so the page keeps its layout.
std::string DescribeFontReplacement(const kestfont::FontFace& face,
                                    const std::string& key);

// The characters of `layout`'s last layout that its face cannot draw: those
// drawn in another installed face (naming it), and those that no installed
// font has, which show as boxes. `key` is the definition key of the text
// ("text1"). At most the first 12 characters of each kind are listed.
std::string DescribeGlyphCoverage(const kestfont::TrivialTextLayout& layout,
                                  const std::string& key);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CHECK_TEXT_FONT_H_
