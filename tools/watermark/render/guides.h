#ifndef TOOLS_WATERMARK_RENDER_GUIDES_H_
#define TOOLS_WATERMARK_RENDER_GUIDES_H_

#include <string>
#include <vector>

#include "kestcontext/context2d.h"
#include "kestk/view_render.h"
#include "kgeom/color.h"
#include "kgeom/geometry.h"
#include "tools/watermark/check/page_sweep.h"

namespace wmtool {

// The colour of guides: a light blue that no usual watermark colour (red,
// grey, black) is confused with.
inline constexpr kgeom::Color kGuideColor{0.0f, 0.55f, 0.9f, 0.9f};

// Draws over a page drawn on `context` what lays its marks out:
// - the page margins (`margins`: left, top, right and bottom in device
//   pixels, as the component computes them), dashed, each line across the
//   page at its distance from its edge;
// - the available area `area` (device pixels), from which the component
//   measures every anchor, as a solid frame;
// - for each mark, its box (turned as it is drawn), a cross at its anchor
//   (a text's block centre, an image's centre), and its name from `names`
//   ("text1") on a white label above the box's topmost corner.
// Line widths and labels grow with the page's resolution so that they
// read alike at 96 and at 300 dpi.
void DrawGuides(kestcontext::Context2D& context,
                const std::vector<PageMark>& marks,
                const std::vector<std::string>& names,
                const kgeom::DBox2D& margins, const kgeom::DBox2D& area);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_RENDER_GUIDES_H_
