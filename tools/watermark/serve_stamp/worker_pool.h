#ifndef TOOLS_WATERMARK_SERVE_STAMP_WORKER_POOL_H_
#define TOOLS_WATERMARK_SERVE_STAMP_WORKER_POOL_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tools/watermark/serve_stamp/worker_protocol.h"

namespace wmtool {

struct WorkerPoolOptions {
  // The program started as a worker (the running `watermark`), and its
  // arguments after its name (stamp_worker.h).
  std::string program;
  std::vector<std::string> args;
  // Workers at most, each running one job at a time.
  unsigned workers = 2;
  // Requests waiting for a free worker at most; more are turned away.
  unsigned queue = 16;
  // How long one job may take in its worker, and how long a request waits
  // for a worker.
  std::chrono::milliseconds job_time{60000};
  std::chrono::milliseconds queue_time{30000};
};

// How a job ended.
enum class JobEnd {
  kReplied,   // the worker replied (`reply` holds it)
  kBusy,      // every worker busy and the queue full, or no worker in time
  kCrashed,   // the worker died in the job (it is replaced)
  kTimedOut,  // the job took too long: its worker was killed and replaced
  kFailed,    // no worker could be started, or the pool is shut down
};

struct JobOutcome {
  JobEnd end = JobEnd::kFailed;
  WorkerFields reply;
  std::string reason;  // one line for every end but kReplied
};

// A bounded pool of worker processes, each started from `program` with a
// stream socket as its descriptor 3 (fork and exec, never a fork alone:
// the service runs threads). Jobs go to a free worker; a worker lost in a
// job (a crash, the time limit) costs that job alone and is started
// again. Workers are started as they are first needed and kept. Every
// method may be called from any thread.
class WorkerPool {
 public:
  explicit WorkerPool(WorkerPoolOptions options);
  // Shutdown().
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts every worker ahead of the first job. False with a one-line
  // reason in `error` when one cannot be started.
  [[nodiscard]] bool Start(std::string* error);

  // Sends `job` to a free worker (waiting in the queue for one) and waits
  // for its reply, at most the options' job_time.
  JobOutcome Run(const WorkerFields& job);

  // Workers running a job now; requests waiting for one.
  unsigned Busy() const;
  unsigned Waiting() const;
  unsigned size() const { return static_cast<unsigned>(slots_.size()); }

  // Turns away every later job, closes the idle workers' sockets (they
  // exit) and waits for them, killing any that has not ended within a
  // second. Jobs running go on; their workers end after them.
  void Shutdown();

 private:
  struct Slot {
    pid_t pid = 0;  // 0: not running
    int fd = -1;    // the service's end of its socket
    bool busy = false;
  };

  bool Spawn(Slot& slot, std::string* error);
  // Ends the worker of `slot` (SIGKILL unless `gently`) and waits for it;
  // returns how it ended, in words.
  std::string Reap(Slot& slot, bool gently);
  // Takes a free slot, waiting in the queue (first come, first served);
  // null when the queue is full or the wait ran out.
  Slot* Acquire(std::string* reason);
  void Release(Slot* slot);

  const WorkerPoolOptions options_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::vector<Slot> slots_;  // sized once; each busy slot is its job's
  // The requests waiting, by ticket, in the order they came; guarded by
  // mu_. A free slot goes to the first.
  std::deque<unsigned long long> line_;
  unsigned long long next_ticket_ = 0;  // guarded by mu_
  bool shut_ = false;                   // guarded by mu_
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_STAMP_WORKER_POOL_H_
