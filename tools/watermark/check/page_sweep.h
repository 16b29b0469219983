#ifndef TOOLS_WATERMARK_CHECK_PAGE_SWEEP_H_
#define TOOLS_WATERMARK_CHECK_PAGE_SWEEP_H_

#include <cstddef>
#include <string>
#include <vector>

#include "kestfont/trivial_text_layout.h"
#include "kestk/view_render.h"
#include "kestmu/markup_data.h"
#include "kestmu/primitives.h"
#include "tools/watermark/check/mark_box.h"
#include "tools/watermark/check/page_shape.h"

namespace wmtool {

// One text or image of a markup as it is drawn on one page.
struct PageMark {
  // The position of the mark's model in the markup's model container
  // (for the watermark markup: the position of its primitive in the page).
  size_t model = 0;
  bool is_text = false;
  MarkBox box;
  // A text's layout, owned by the Primitives the marks were taken from;
  // null for an image.
  const kestfont::TrivialTextLayout* layout = nullptr;
};

// Lays `content` out exactly as View::Draw does for `page` on `medium` (the
// same GetPrimitives call and mode, texts laid out at the page's resolution)
// into `primitives`, and returns its texts and images in drawing order.
// The marks point into `primitives`, which must outlive them. Models that
// draw nothing (an image that has not loaded, an empty text) give no mark.
std::vector<PageMark> LayOutMarks(kestmu::MarkupData& content,
                                  const kestk::PageSetup& page,
                                  kestk::RenderMedium medium,
                                  kestmu::Primitives* primitives);

// A problem with where a mark lies, for the mark `model`.
struct PlacementFinding {
  size_t model = 0;
  std::string message;  // one line, naming the mark as `names` does
};

// The marks of one page drawn on `shape`: each that leaves the page (on
// paper: the printable area) or is cut by its edge, with how far it reaches
// past each edge, and each that overlaps an earlier mark, with the depth of
// the overlap (reported at the later of the two). `names[m]` names the mark
// of model m in messages ("text1"); `section` is the page's section name.
// Less than half a pixel is not counted.
std::vector<PlacementFinding> CheckPlacement(
    const std::vector<PageMark>& marks, const PageShape& shape,
    const std::string& section, const std::vector<std::string>& names);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CHECK_PAGE_SWEEP_H_
