#ifndef TOOLS_WATERMARK_RENDER_GUIDES_H_
#define TOOLS_WATERMARK_RENDER_GUIDES_H_

#include <string>
#include <vector>

#include "kestcontext/context2d.h"
#include "kestk/view_render.h"
#include "kgeom/color.h"
#include "kgeom/geometry.h"
#include "tools/watermark/session/page_marks.h"
#include "watermark/data/wm_data_global.h"

namespace wmtool {

// The colour of guides: a light blue that no usual watermark colour (red,
// grey, black) is confused with.
inline constexpr kgeom::Color kGuideColor{0.0f, 0.55f, 0.9f, 0.9f};

// Where the component's placement rules put a definition's frame on a
// page, in device pixels with y running downwards.
struct PlacementGuides {
  // The margin lines: x of the left and of the right one, y of the top and
  // of the bottom one.
  kgeom::DBox2D margins;
  // The available area, from whose top left corner every anchor is
  // measured: a mark anchored at the top left with no offset has its box's
  // top left corner there, one anchored at the bottom right its bottom
  // right corner at the area's. Empty in a direction where the margins
  // leave no room.
  kgeom::DBox2D area;
};

// The frame of the definition whose global settings are `global` on `page`
// drawn on `medium`: the margins scaled from the design resolution to the
// page's as the component scales them (a resolution of 0 or below counts
// as the default), and, on paper, moved by the print offset as the
// component moves every mark.
PlacementGuides GuidesFor(const watermark::WMDataGlobal& global,
                          const kestk::PageSetup& page,
                          kestk::RenderMedium medium);

// Draws over a page drawn on `context` what lays its marks out:
// - the margin lines of `guides`, dashed, each across the whole page;
// - its available area as a solid frame;
// - for each mark, its box (turned as it is drawn), a cross at its anchor
//   (a text's block centre, an image's centre), and its name from `names`
//   ("text1") on a white label above the box's topmost corner.
// Line widths and labels grow with the page's resolution so that they
// read alike at 96 and at 300 dpi.
void DrawGuides(kestcontext::Context2D& context,
                const std::vector<PageMark>& marks,
                const std::vector<std::string>& names,
                const PlacementGuides& guides);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_RENDER_GUIDES_H_
