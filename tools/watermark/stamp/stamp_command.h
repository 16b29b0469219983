#ifndef TOOLS_WATERMARK_STAMP_STAMP_COMMAND_H_
#define TOOLS_WATERMARK_STAMP_STAMP_COMMAND_H_

#include "tools/watermark/options.h"

namespace wmtool {

// watermark stamp: puts the definition's watermark on each input (PDF
// documents, PNG and JPEG pictures; stamp_one.h says how), on up to
// --jobs worker processes at once (one per core by default), and prints
// the path of each output written. Every input is planned before any is
// stamped (stamp_plan.h): a problem found then stamps nothing. An input
// that fails later leaves no output and the others go on. Returns
// kExitOk when every input was stamped; else kExitInternal when any failed
// for the command's own reasons, else kExitUsage.
int RunStamp(const Options& options);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_STAMP_COMMAND_H_
