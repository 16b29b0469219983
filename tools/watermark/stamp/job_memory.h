#ifndef TOOLS_WATERMARK_STAMP_JOB_MEMORY_H_
#define TOOLS_WATERMARK_STAMP_JOB_MEMORY_H_

#include <cstdint>

#include "tools/watermark/stamp/stamp_plan.h"

namespace wmtool {

// The memory that stamping `job` needs beyond what every job of a run
// needs (the viewer, the definition and its pictures, which the job
// runner measures): for a picture, its pixels decoded and the watermark
// drawn at its size, 4 bytes a pixel each, from the size its header states;
// 0 for a document, whose memory is the reader's and measured with the
// rest, and for a header that cannot be read. Reads the file's headers
// only.
uint64_t EstimateJobMemory(const StampJob& job);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_JOB_MEMORY_H_
