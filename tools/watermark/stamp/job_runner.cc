#include "tools/watermark/stamp/job_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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
};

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
};

// The body of a worker process: jobs from `tasks` until it ends.
[[noreturn]] void ServeJobs(uint32_t id, int tasks, int results,
                            const JobWork& work) {
  // A worker whose caller is gone stops (and removes its temporary files,
  // as any interrupted command does).
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  uint32_t index = 0;
  while (ReadAll(tasks, &index, sizeof index)) {
    const Result result{id, index, static_cast<int32_t>(work(index))};
    std::fflush(nullptr);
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

void RunJobs(size_t count, unsigned workers, const JobWork& work,
             const JobDone& done, bool progress) {
  Progress line(progress && count > 0, count);
  line.Set(0);
  if (workers <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      const int status = work(i);
      line.Clear();
      done(i, status);
      line.Set(i + 1);
    }
    line.Clear();
    return;
  }
  if (workers > count) workers = static_cast<unsigned>(count);

  int results[2];
  int errors[2];
  if (::pipe2(results, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
    // No pipes: the jobs run here.
    line.Clear();
    RunJobs(count, 1, work, done, progress);
    return;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  std::vector<Worker> pool(workers);
  size_t next = 0;
  for (uint32_t id = 0; id < workers; ++id) {
    int tasks[2];
    if (::pipe2(tasks, O_CLOEXEC) != 0) break;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(tasks[1]);
      for (uint32_t k = 0; k < id; ++k) ::close(pool[k].tasks);
      ::close(results[0]);
      ::close(errors[0]);
      ::dup2(errors[1], STDERR_FILENO);
      ServeJobs(id, tasks[0], results[1], work);
    }
    ::close(tasks[0]);
    if (pid < 0) {
      ::close(tasks[1]);
      break;
    }
    pool[id].pid = pid;
    pool[id].tasks = tasks[1];
  }
  ::close(results[1]);
  ::close(errors[1]);

  const auto hand_out = [&](Worker& w) {
    if (next < count && w.tasks >= 0) {
      const uint32_t index = static_cast<uint32_t>(next);
      if (WriteAll(w.tasks, &index, sizeof index)) {
        w.busy = true;
        w.index = index;
        ++next;
        return;
      }
    }
    CloseTasks(w);
  };
  size_t live = 0;
  for (Worker& w : pool) {
    if (w.pid > 0) {
      ++live;
      hand_out(w);
    }
  }
  if (live == 0) {
    line.Clear();
    RunJobs(count, 1, work, done, progress);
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
  bool errors_open = true;
  bool results_open = true;
  while (results_open || errors_open) {
    pollfd fds[2] = {{results_open ? results[0] : -1, POLLIN, 0},
                     {errors_open ? errors[0] : -1, POLLIN, 0}};
    const int n = ::poll(fds, 2, kPollMs);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && fds[1].revents != 0) errors_open = read_errors();
    if (n > 0 && fds[0].revents != 0) {
      Result r;
      if (!ReadAll(results[0], &r, sizeof r)) {
        results_open = false;
      } else if (r.worker < pool.size() && pool[r.worker].busy &&
                 pool[r.worker].index == r.index) {
        pool[r.worker].busy = false;
        finish(r.index, r.status);
        hand_out(pool[r.worker]);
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
        w.busy = false;
        line.Print("watermark: internal error: the worker stamping job " +
                   std::to_string(w.index + 1) + " ended" +
                   (WIFSIGNALED(wstatus)
                        ? " by signal " + std::to_string(WTERMSIG(wstatus))
                        : "") +
                   "\n");
        finish(w.index, kExitInternal);
      }
    }
  }
  if (!pending_errors.empty()) line.Print(pending_errors + "\n");
  for (Worker& w : pool) {
    CloseTasks(w);
    if (w.pid > 0) {
      while (::waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      if (w.busy) finish(w.index, kExitInternal);
    }
  }
  // Jobs never handed out (every worker died first) run here.
  for (; next < count; ++next) {
    finish(static_cast<uint32_t>(next), work(next));
  }
  ::close(results[0]);
  ::close(errors[0]);
  line.Clear();
}

}  // namespace wmtool
