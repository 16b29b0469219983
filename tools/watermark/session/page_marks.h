#ifndef TOOLS_WATERMARK_SESSION_PAGE_MARKS_H_
#define TOOLS_WATERMARK_SESSION_PAGE_MARKS_H_

#include <cstddef>
#include <vector>

#include "kestfont/trivial_text_layout.h"
#include "kestk/view_render.h"
#include "kestmu/markup_data.h"
#include "kestmu/primitives.h"
#include "tools/watermark/session/mark_box.h"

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

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_PAGE_MARKS_H_
