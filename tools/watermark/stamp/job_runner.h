#ifndef TOOLS_WATERMARK_STAMP_JOB_RUNNER_H_
#define TOOLS_WATERMARK_STAMP_JOB_RUNNER_H_

#include <cstddef>
#include <functional>

namespace wmtool {

// Runs job `i` for every i below a count and returns its exit status
// (0 for success). It runs in a worker process of its own (see RunJobs).
using JobWork = std::function<int(size_t index)>;
// Told in the calling process that job `index` ended with `status`.
using JobDone = std::function<void(size_t index, int status)>;

// Runs jobs 0 to `count` - 1 on at most `workers` worker processes at once,
// each job once, handing the next job to whichever worker is free, and
// calls `done` in the calling process as each ends (in the order they
// end). With one worker (or one job) the jobs run in the calling process
// instead, one after another.
//
// Workers are forked from the calling process, which must have started no
// thread: each has the process to itself (the viewer's world and loader
// are one per process). What workers write to standard error reaches the
// caller's standard error whole line by line. A worker that dies in a job
// (a signal) fails that job with status 1 and a line saying so; the
// others go on. Workers end with the calling process.
//
// With `progress`, a line "N of COUNT done" is kept up to date on
// standard error (meant for a terminal) and removed at the end.
void RunJobs(size_t count, unsigned workers, const JobWork& work,
             const JobDone& done, bool progress);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_JOB_RUNNER_H_
