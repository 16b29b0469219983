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

// What to say of the characters of `layout`'s last layout that its face
// cannot draw, each empty when there is nothing to say. `key` is the
// definition key of the text ("text1"); at most the first 12 characters of
// each kind are listed.
struct GlyphFindings {
  // Those another installed face draws instead (naming it): worth knowing,
  // as they look unlike the rest of the text, but drawn.
  std::string substituted;
  // Those no installed font has, which show as boxes.
  std::string missing;
};
GlyphFindings DescribeGlyphCoverage(const kestfont::TrivialTextLayout& layout,
                                    const std::string& key);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CHECK_TEXT_FONT_H_
