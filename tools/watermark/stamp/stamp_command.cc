#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "tools/watermark/cli/commands.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/session/viewer_host.h"
#include "tools/watermark/stamp/job_memory.h"
#include "tools/watermark/stamp/job_runner.h"
#include "tools/watermark/stamp/stamp_one.h"
#include "tools/watermark/stamp/stamp_plan.h"

namespace wmtool {
namespace {

// Runs `work` for each job of `plan` on as many workers as --jobs (else
// the cores) allow and the memory of the run, the loader's
// max_decoded_bytes_total shared by all its workers, leaves room for;
// prints each output written, and returns the run's status.
int RunPlan(const Options& options, const StampPlan& plan,
            const std::function<int(const StampJob& job)>& work) {
  JobLimits limits;
  limits.workers = options.stamp.jobs;
  // With --jobs 0, one worker runs per online core; if sysconf fails it returns -1, which gives
  // one worker.
  if (limits.workers == 0) {
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    limits.workers = cores > 0 ? static_cast<unsigned>(cores) : 1;
  }
  // All workers share one memory budget, the loader's total, and each job's need is estimated from
  // its plan entry.
  limits.memory = ViewerHost::LoaderSettings().max_decoded_bytes_total;
  limits.estimate = [&](size_t i) { return EstimateJobMemory(plan.jobs[i]); };
  int status = kExitOk;
  RunJobs(
      plan.jobs.size(), limits, [&](size_t i) { return work(plan.jobs[i]); },
      [&](size_t i, int job_status) {
        if (job_status == kExitOk) {
          // An output sent to a standard stream has no path to print.
          if (!IsStandardStream(plan.jobs[i].output)) {
            std::printf("%s\n", plan.jobs[i].output.c_str());
            // Flushing prints each path as its job finishes, even when stdout is buffered because
            // it is piped.
            std::fflush(stdout);
          }
        } else if (status != kExitInternal) {
          status = job_status == kExitInternal ? kExitInternal : kExitUsage;
        }
      },
      ::isatty(STDERR_FILENO) == 1);
  return status;
}

}  // namespace

int RunStamp(const Options& options) {
  Definition definition;
  Failure failure;
  StampPlan plan;
  PdfOpening opening;
  // The definition is resolved and every job is planned before anything runs, so a failure here
  // reports an error and stamps nothing.
  if (!ResolveDefinition(options.definition, &definition, &failure) ||
      !PlanStampJobs(options, "-stamped", &plan, &failure)) {
    return Report(failure);
  }
  if (!PdfOpeningOf(options, &opening, &failure.message)) {
    return Report(kExitUsage, failure.message);
  }
  // The lambda captures `definition` and `opening` by reference; this holds because RunPlan
  // finishes every job before RunStamp returns.
  return RunPlan(options, plan, [&](const StampJob& job) {
    return StampOne(job, options, opening, definition);
  });
}

// Unstamping needs no definition; otherwise it plans and runs just as stamping does, with the
// "-unstamped" suffix.
int RunUnstamp(const Options& options) {
  Failure failure;
  StampPlan plan;
  PdfOpening opening;
  if (!PlanStampJobs(options, "-unstamped", &plan, &failure)) {
    return Report(failure);
  }
  if (!PdfOpeningOf(options, &opening, &failure.message)) {
    return Report(kExitUsage, failure.message);
  }
  return RunPlan(options, plan, [&](const StampJob& job) {
    return UnstampOne(job, options, opening);
  });
}

}  // namespace wmtool
