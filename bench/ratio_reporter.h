#ifndef BENCH_RATIO_REPORTER_H_
#define BENCH_RATIO_REPORTER_H_

#include <map>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"

// Prints the runs as the console does and keeps the CPU time per iteration
// of each benchmark, by function name, so that a benchmark's main can print
// ratios. CPU time is steadier than wall time on a busy machine.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations > 0 && run.run_type == Run::RT_Iteration) {
        seconds_[run.run_name.function_name] =
            run.cpu_accumulated_time / run.iterations;
      }
    }
  }

  // Seconds per iteration of `function_name`; 0 when it did not run.
  double Seconds(const std::string& function_name) const {
    auto it = seconds_.find(function_name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

#endif  // BENCH_RATIO_REPORTER_H_
