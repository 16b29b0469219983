#include "tools/watermark/stamp/job_runner.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/watermark/session/status.h"

namespace wmtool {
namespace {

constexpr int kPollMs = 200;

// What a worker tells the caller when a job ends; small enough that a
// pipe write of it is atomic.
struct Result {
  uint32_t worker;
  uint32_t index;
  int32_t status;
  uint64_t peak;  // its peak resident memory while it ran the job, bytes
};

// The peak resident memory of this process since it started or since
// ResetPeakMemory, in bytes; 0 when the system does not tell.
uint64_t PeakMemory() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return 0;
  char line[256];
  uint64_t peak = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      peak = std::strtoull(line + 6, nullptr, 10) * 1024;  // kB
      break;
    }
  }
  std::fclose(status);
  return peak;
}

// Starts the peak over from what the process holds now.
void ResetPeakMemory() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, "5", 1);
  (void)ignored;
  ::close(fd);
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes; false at the end of the input or an error.
bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The progress line on standard error.
class Progress {
 public:
  Progress(bool shown, size_t total) : shown_(shown), total_(total) {}

  void Set(size_t done) {
    done_ = done;
    Draw();
  }
  // Writes `text` (whole lines) above the progress line.
  void Print(const std::string& text) {
    Clear();
    WriteAll(STDERR_FILENO, text.data(), text.size());
    Draw();
  }
  void Clear() {
    if (shown_) WriteAll(STDERR_FILENO, "\r\033[K", 4);
  }

 private:
  void Draw() {
    if (!shown_) return;
    const std::string line = "\r\033[Kwatermark: " + std::to_string(done_) +
                             " of " + std::to_string(total_) + " done";
    WriteAll(STDERR_FILENO, line.data(), line.size());
  }

  const bool shown_;
  const size_t total_;
  size_t done_ = 0;
};

struct Worker {
  pid_t pid = -1;
  int tasks = -1;  // the write end of its job pipe; -1 once closed
  bool busy = false;
  uint32_t index = 0;  // its job while busy
  uint64_t cost = 0;   // the memory its job counts, while busy
};

// The body of a worker process: jobs from `tasks` until it ends.
[[noreturn]] void ServeJobs(uint32_t id, int tasks, int results,
                            const JobWork& work) {
  // A worker whose caller is gone stops (and removes its temporary files,
  // as any interrupted command does).
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  uint32_t index = 0;
  ResetPeakMemory();
  while (ReadAll(tasks, &index, sizeof index)) {
    Result result{id, index, static_cast<int32_t>(work(index)), 0};
    std::fflush(nullptr);
    result.peak = PeakMemory();
    // The command keeps freed memory for its own reuse (main.cc); a worker
    // between jobs gives it back, so that idle workers hold little.
    ::malloc_trim(0);
    ResetPeakMemory();
    if (!WriteAll(results, &result, sizeof result)) break;
  }
  std::fflush(nullptr);
  ::_exit(0);
}

void CloseTasks(Worker& w) {
  if (w.tasks >= 0) ::close(w.tasks);
  w.tasks = -1;
}

}  // namespace

void RunJobs(size_t count, const JobLimits& limits, const JobWork& work,
             const JobDone& done, bool progress) {
  Progress line(progress && count > 0, count);
  line.Set(0);
  const auto run_here = [&](size_t from) {
    for (size_t i = from; i < count; ++i) {
      const int status = work(i);
      line.Clear();
      done(i, status);
      line.Set(i + 1);
    }
    line.Clear();
  };
  if (limits.workers <= 1 || count <= 1) {
    run_here(0);
    return;
  }
  const size_t max_workers = std::min<size_t>(limits.workers, count);
  const auto estimate = [&](size_t i) -> uint64_t {
    return limits.estimate ? limits.estimate(i) : 0;
  };

  int results[2];
  int errors[2];
  if (::pipe2(results, O_CLOEXEC) != 0) {
    run_here(0);  // no pipes: the jobs run here
    return;
  }
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    ::close(results[0]);
    ::close(results[1]);
    run_here(0);
    return;
  }
  std::vector<Worker> pool;
  pool.reserve(max_workers);
  // Starts a worker; false when the system will not.
  const auto spawn = [&]() {
    int tasks[2];
    if (::pipe2(tasks, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);  // nothing buffered is written twice
    const uint32_t id = static_cast<uint32_t>(pool.size());
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(tasks[1]);
      for (const Worker& w : pool) {
        if (w.tasks >= 0) ::close(w.tasks);
      }
      ::close(results[0]);
      ::close(errors[0]);
      ::dup2(errors[1], STDERR_FILENO);
      ServeJobs(id, tasks[0], results[1], work);
    }
    ::close(tasks[0]);
    if (pid < 0) {
      ::close(tasks[1]);
      return false;
    }
    Worker w;
    w.pid = pid;
    w.tasks = tasks[1];
    pool.push_back(w);
    return true;
  };

  size_t next = 0;
  size_t running = 0;
  uint64_t in_use = 0;    // the costs of the jobs running
  uint64_t per_job = 0;   // the most a worker took beyond its estimate
  bool measured = false;  // whether a job has ended
  bool spawning = true;   // false once the system refused a worker
  const auto fits = [&](size_t i) {
    if (running == 0) return true;
    if (!measured) return false;
    const uint64_t cost = per_job + estimate(i);
    return cost <= limits.memory && in_use <= limits.memory - cost;
  };
  // Hands out the next jobs while they fit, to idle workers or new ones.
  const auto dispatch = [&]() {
    while (next < count && fits(next)) {
      Worker* idle = nullptr;
      for (Worker& w : pool) {
        if (w.pid > 0 && w.tasks >= 0 && !w.busy) {
          idle = &w;
          break;
        }
      }
      if (idle == nullptr && spawning && pool.size() < max_workers) {
        if (spawn()) {
          idle = &pool.back();
        } else {
          spawning = false;
        }
      }
      if (idle == nullptr) return;
      const uint32_t index = static_cast<uint32_t>(next);
      if (!WriteAll(idle->tasks, &index, sizeof index)) {
        CloseTasks(*idle);
        continue;
      }
      idle->busy = true;
      idle->index = index;
      idle->cost = per_job + estimate(index);
      in_use += idle->cost;
      ++running;
      ++next;
    }
  };
  const auto release = [&](Worker& w) {
    w.busy = false;
    in_use -= w.cost;
    w.cost = 0;
    --running;
  };
  dispatch();
  if (pool.empty()) {
    ::close(results[0]);
    ::close(results[1]);
    ::close(errors[0]);
    ::close(errors[1]);
    line.Clear();
    run_here(0);
    return;
  }

  size_t finished = 0;
  std::string pending_errors;
  const auto finish = [&](uint32_t index, int status) {
    line.Clear();
    done(index, status);
    line.Set(++finished);
  };
  const auto read_errors = [&]() {
    char buffer[4096];
    const ssize_t n = ::read(errors[0], buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_errors.append(buffer, static_cast<size_t>(n));
    const size_t end = pending_errors.rfind('\n');
    if (end != std::string::npos) {
      line.Print(pending_errors.substr(0, end + 1));
      pending_errors.erase(0, end + 1);
    }
    return true;
  };
  const auto any_live = [&]() {
    for (const Worker& w : pool) {
      if (w.pid > 0) return true;
    }
    return false;
  };
  bool errors_open = true;
  while (running > 0 || (next < count && any_live())) {
    pollfd fds[2] = {{results[0], POLLIN, 0},
                     {errors_open ? errors[0] : -1, POLLIN, 0}};
    const int n = ::poll(fds, 2, kPollMs);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[1].revents != 0) errors_open = read_errors();
    if (n > 0 && fds[0].revents != 0) {
      Result r;
      if (ReadAll(results[0], &r, sizeof r) && r.worker < pool.size() &&
          pool[r.worker].busy && pool[r.worker].index == r.index) {
        const uint64_t own = estimate(r.index);
        per_job = std::max(per_job, r.peak > own ? r.peak - own : 0);
        measured = true;
        release(pool[r.worker]);
        finish(r.index, r.status);
        dispatch();
      }
      continue;  // results first, then the reaping below
    }
    // A worker that ended in the middle of a job fails it.
    for (Worker& w : pool) {
      if (w.pid <= 0) continue;
      int wstatus = 0;
      if (::waitpid(w.pid, &wstatus, WNOHANG) != w.pid) continue;
      w.pid = -1;
      CloseTasks(w);
      if (w.busy) {
        const uint32_t index = w.index;
        release(w);
        line.Print("watermark: internal error: the worker stamping job " +
                   std::to_string(index + 1) + " ended" +
                   (WIFSIGNALED(wstatus)
                        ? " by signal " + std::to_string(WTERMSIG(wstatus))
                        : "") +
                   "\n");
        finish(index, kExitInternal);
      }
    }
    dispatch();
  }
  // Workers end when their job pipes close; what they still write reaches
  // standard error before their ends of its pipe close.
  for (Worker& w : pool) CloseTasks(w);
  ::close(results[1]);
  ::close(errors[1]);
  while (errors_open && read_errors()) {
  }
  if (!pending_errors.empty()) line.Print(pending_errors + "\n");
  for (Worker& w : pool) {
    if (w.pid > 0) {
      while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      if (w.busy) finish(w.index, kExitInternal);
    }
  }
  ::close(results[0]);
  ::close(errors[0]);
  line.Clear();
  // Jobs never handed out (no worker could take them) run here.
  for (; next < count; ++next) {
    finish(static_cast<uint32_t>(next), work(next));
  }
  line.Clear();
}

}  // namespace wmtool
