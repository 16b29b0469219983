#include "tools/watermark/session/view_options.h"

namespace wmtool {

bool CheckPrintOptions(const ViewOptions& view, bool printing,
                       std::string* error) {
  if (printing || (!view.print_area && !view.has_print_offset)) return true;
  *error = std::string(view.print_area ? "--print-area" : "--print-offset") +
           " applies only to a printed page (add --print, or render to .pdf)";
  return false;
}

}  // namespace wmtool
