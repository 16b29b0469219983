#ifndef TOOLS_WATERMARK_SERVE_FINDINGS_RUNNER_H_
#define TOOLS_WATERMARK_SERVE_FINDINGS_RUNNER_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wmtool {

// One finding of lint or check, for the page.
struct PreviewFinding {
  std::string source;  // "lint" or "check"
  int64_t line = 0;    // 0: the file as a whole
  std::string message;
};

// One run of the findings: the definition's bytes as a file of their own,
// the folder its relative references resolve against, and the command
// line of check beyond the definition (--user, --time...).
struct FindingsJob {
  uint64_t generation = 0;
  std::string snapshot_path;
  std::string folder;
  std::vector<std::string> check_arguments;
};

// Runs `watermark lint` and `watermark check` on a definition, each as a
// process of this same program (so a definition that is slow to check
// costs a process of its own, at a lower priority, never the preview's
// drawing), on a thread of its own. A newer job ends the one running:
// only the newest definition's findings are worth having. Each process is
// bounded in time (`time_limit`) and in what it prints (1 MiB).
class FindingsRunner {
 public:
  using OnDone = std::function<void(uint64_t generation,
                                    std::vector<PreviewFinding> findings,
                                    std::string failure)>;

  // `program` is this program's path; `on_done` runs on the runner's
  // thread with the job's generation, its findings (lint's, then
  // check's), and a one-line failure when a run did not end as lint and
  // check end (empty otherwise).
  FindingsRunner(std::string program, std::chrono::milliseconds time_limit,
                 OnDone on_done);
  // Ends the running process and the thread.
  ~FindingsRunner();
  FindingsRunner(const FindingsRunner&) = delete;
  FindingsRunner& operator=(const FindingsRunner&) = delete;

  // Runs `job` after `delay` (a job that comes within it replaces this
  // one), ending a run in progress. Any thread.
  void Submit(FindingsJob job, std::chrono::milliseconds delay);

 private:
  void Run();
  // Runs one command; false when the job was replaced or the runner stops
  // (the process is then ended).
  bool RunOne(const FindingsJob& job, const std::vector<std::string>& args,
              const std::string& source, std::vector<PreviewFinding>* out,
              std::string* failure);
  bool Replaced(uint64_t serial);

  const std::string program_;
  const std::chrono::milliseconds time_limit_;
  const OnDone on_done_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<FindingsJob> next_;                 // guarded by mu_
  std::chrono::steady_clock::time_point next_due_;  // guarded by mu_
  uint64_t serial_ = 0;    // counts Submit calls; guarded by mu_
  bool stopping_ = false;  // guarded by mu_
  std::thread thread_;
};

// Reads lint's and check's output lines "FILE:LINE: warning: MESSAGE" (and
// "FILE: … and N more findings") for the definition named `file` into
// findings of `source`. Lines of another form are left out.
std::vector<PreviewFinding> ParseFindings(const std::string& output,
                                          const std::string& file,
                                          const std::string& source);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_FINDINGS_RUNNER_H_
