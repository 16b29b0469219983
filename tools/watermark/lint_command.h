#ifndef TOOLS_WATERMARK_LINT_COMMAND_H_
#define TOOLS_WATERMARK_LINT_COMMAND_H_

#include "tools/watermark/options.h"

namespace wmtool {

// `watermark lint DEFINITION`: what the component will silently ignore or
// read otherwise than the author meant. Returns the exit status.
int RunLint(const Options& options);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_COMMAND_H_
