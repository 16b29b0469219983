#ifndef TOOLS_WATERMARK_CHECK_PAGE_SWEEP_H_
#define TOOLS_WATERMARK_CHECK_PAGE_SWEEP_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tools/watermark/check/page_shape.h"
#include "tools/watermark/session/page_marks.h"

namespace wmtool {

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
