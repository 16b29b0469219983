#ifndef TOOLS_WATERMARK_STAMP_JOB_RUNNER_H_
#define TOOLS_WATERMARK_STAMP_JOB_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>

namespace wmtool {

// Runs job `i` for every i below a count and returns its exit status
// (0 for success). It runs in a worker process of its own (see RunJobs).
using JobWork = std::function<int(size_t index)>;
// Told in the calling process that job `index` ended with `status`.
using JobDone = std::function<void(size_t index, int status)>;

// What the jobs of a run may take at once.
struct JobLimits {
  // The most workers at once.
  unsigned workers = 1;
  // The memory, in bytes, that the workers running jobs may take together.
  // A worker running a job counts the most that a worker has taken for one
  // job so far (measured: its peak resident memory while it ran the job),
  // less that job's estimate, plus its own job's estimate.
  uint64_t memory = UINT64_MAX;
  // The memory job `index` needs beyond what every job needs (the pixels of
  // its picture, say), estimated before it runs; null for none.
  std::function<uint64_t(size_t index)> estimate;
};

// Runs jobs 0 to `count` - 1, each once, in worker processes, and calls
// `done` in the calling process as each ends (in the order they end). A
// job is handed to a free worker, in the order of the jobs, when no other
// job is running or when it fits in `limits.memory` beside the jobs
// running; workers are started as jobs are handed out, at most
// `limits.workers`. What a worker takes is known once a job has ended, so
// until then one job runs. With one worker (or one job) the jobs run in
// the calling process instead, one after another.
//
// Workers are forked from the calling process, which must have started no
// thread: each has the process to itself (the viewer's world and loader
// are one per process). A worker gives the memory it freed back to the
// system after each job. What workers write to standard error reaches the
// caller's standard error whole line by line. A worker that dies in a job
// (a signal) fails that job with status 1 and a line saying so; the
// others go on. Workers end with the calling process.
//
// With `progress`, a line "N of COUNT done" is kept up to date on
// standard error (meant for a terminal) and removed at the end.
void RunJobs(size_t count, const JobLimits& limits, const JobWork& work,
             const JobDone& done, bool progress);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_JOB_RUNNER_H_
