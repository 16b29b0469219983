#ifndef TOOLS_WATERMARK_MODELS_MODELS_JSON_H_
#define TOOLS_WATERMARK_MODELS_MODELS_JSON_H_

#include "kestk/view_render.h"
#include "tools/watermark/json/json.h"
#include "watermark/data/wm_data.h"
#include "watermark/display/wm_markup.h"

namespace wmtool {

// The watermark markup `markup`, which shows the page `page`, and the
// models in its container as the last draw (of `setup` on `medium`) left
// them:
//
//   "page"     the section name of the page shown
//   "visible"  whether the markup is shown on screen
//   "prints"   whether it is printed
//   "plane"    0 (under the scene's content) or 2 (over it)
//   "surface"  {"width", "height", "dpi", "printing"} of the draw
//   "models"   in container order; a text model is
//                {"type": "text", "text", "x", "y", "alignment",
//                 "extent", "font"}
//              with x and y the centre of its block (y upwards from the
//              bottom edge), alignment "left", "center" or "right", extent
//              [width, height] of its block as the viewer lays it out to
//              draw it (after the font's rotation; [0, 0] for a text that
//              draws nothing), and font
//                {"name", "size", "bold", "italic", "underline",
//                 "strikeout", "angle" (radians), "hollow",
//                 "color": [r, g, b, a]};
//              an image model is
//                {"type": "image", "url", "x", "y", "width", "height",
//                 "pixels": [width, height]}
//              with x and y its centre and pixels the size of the loaded
//              picture ([0, 0] when it has none). A model of another kind
//              is {"type": "other"}.
//
// The URL of an image model is that of the image primitive at the same
// place in the page: the page keeps one model per primitive, in order.
Json DescribeMarkup(watermark::WMMarkup& markup,
                    watermark::WMData::EViewType page,
                    const kestk::PageSetup& setup, kestk::RenderMedium medium);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_MODELS_MODELS_JSON_H_
