#ifndef TOOLS_WATERMARK_STAMP_STAMP_ONE_H_
#define TOOLS_WATERMARK_STAMP_STAMP_ONE_H_

#include "tools/watermark/cli/options.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/stamp/stamp_plan.h"

namespace wmtool {

// Stamps the input of `job` with `definition` as `options` say and writes
// the output of `job` whole (or to standard output). The viewer is opened
// for this one input and shut down before the call returns, so several
// calls may follow one another in a process, never run at once.
//
// A PDF input gets the definition's document page on each of its pages,
// drawn on paper at the page's shown size and --dpi; a picture gets the
// image page with the picture as the view's content, on paper at the
// picture's size and stated resolution (else --dpi). {filename} is the
// input's file name.
//
// Returns kExitOk, or the failure's status after one line on standard
// error naming the input; the output is then left as it was.
int StampOne(const StampJob& job, const Options& options,
             const Definition& definition);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_STAMP_ONE_H_
