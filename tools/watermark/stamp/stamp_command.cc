#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tools/watermark/cli/commands.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/stamp/job_runner.h"
#include "tools/watermark/stamp/stamp_one.h"
#include "tools/watermark/stamp/stamp_plan.h"

namespace wmtool {

int RunStamp(const Options& options) {
  Definition definition;
  Failure failure;
  std::vector<StampJob> jobs;
  if (!ResolveDefinition(options.definition, &definition, &failure) ||
      !PlanStampJobs(options, &jobs, &failure)) {
    return Report(failure);
  }
  unsigned workers = options.stamp.jobs;
  if (workers == 0) {
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    workers = cores > 0 ? static_cast<unsigned>(cores) : 1;
  }
  int status = kExitOk;
  RunJobs(
      jobs.size(), workers,
      [&](size_t i) { return StampOne(jobs[i], options, definition); },
      [&](size_t i, int job_status) {
        if (job_status == kExitOk) {
          if (!IsStandardStream(jobs[i].output)) {
            std::printf("%s\n", jobs[i].output.c_str());
            std::fflush(stdout);
          }
        } else if (status != kExitInternal) {
          status = job_status == kExitInternal ? kExitInternal : kExitUsage;
        }
      },
      ::isatty(STDERR_FILENO) == 1);
  return status;
}

}  // namespace wmtool
