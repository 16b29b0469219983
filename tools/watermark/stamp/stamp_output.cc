/*
 * Opens the atomic output file at `path`, or holds standard output when IsStandardStream says
 * `path` names it.
 */
#include "tools/watermark/stamp/stamp_output.h"

#include <unistd.h>

#include "tools/watermark/session/output.h"

namespace wmtool {

bool StampOutput::Open(const std::string& path, std::string* error) {
  return IsStandardStream(path) ? file_.OpenHeld(STDOUT_FILENO, error)
                                : file_.Open(path, error);
}

}  // namespace wmtool
