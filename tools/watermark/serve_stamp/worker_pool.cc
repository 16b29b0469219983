#include "tools/watermark/serve_stamp/worker_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "tools/watermark/serve_stamp/stamp_worker.h"

extern char** environ;

namespace wmtool {
namespace {

// posix_spawn's attributes and file actions, destroyed once.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::string DescribeExit(int status) {
  if (WIFSIGNALED(status)) {
    return std::string("the worker ended on signal ") +
           std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  }
  if (WIFEXITED(status)) {
    return "the worker exited with status " +
           std::to_string(WEXITSTATUS(status));
  }
  return "the worker ended";
}

}  // namespace

WorkerPool::WorkerPool(WorkerPoolOptions options)
    : options_(std::move(options)), slots_(options_.workers) {}

WorkerPool::~WorkerPool() { Shutdown(); }

bool WorkerPool::Start(std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  for (Slot& slot : slots_) {
    if (slot.pid == 0 && !Spawn(slot, error)) return false;
  }
  return true;
}

bool WorkerPool::Spawn(Slot& slot, std::string* error) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *error =
        std::string("cannot make a worker's socket: ") + std::strerror(errno);
    return false;
  }
  // The worker's end becomes its descriptor 3 (and loses close-on-exec
  // there); it must not be 3 already, or the dup2 would keep the flag.
  int child_end = ends[1];
  if (child_end == kStampWorkerFd) {
    child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kStampWorkerFd + 1);
    ::close(ends[1]);
  }
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, child_end, kStampWorkerFd);
  // Its own process group, so that a terminal's Ctrl-C reaches the service
  // alone, which then ends its workers in order; no signal blocked and
  // every one handled as by default, whatever this thread has.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
    sigaddset(&defaults, signal_number);
  }
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> args;
  args.push_back(options_.program);
  args.insert(args.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed =
      ::posix_spawn(&pid, options_.program.c_str(), &setup.actions,
                    &setup.attributes, argv.data(), environ);
  ::close(child_end);
  if (failed != 0) {
    ::close(ends[0]);
    *error = "cannot start a worker (" + options_.program +
             "): " + std::strerror(failed);
    return false;
  }
  slot.pid = pid;
  slot.fd = ends[0];
  return true;
}

std::string WorkerPool::Reap(Slot& slot, bool gently) {
  if (slot.fd >= 0) ::close(slot.fd);
  slot.fd = -1;
  if (slot.pid == 0) return "";
  int status = 0;
  pid_t ended = 0;
  if (gently) {
    // A worker whose socket closed exits at once.
    for (int i = 0; i < 100 && ended == 0; ++i) {
      ended = ::waitpid(slot.pid, &status, WNOHANG);
      if (ended == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (ended == 0) {
    ::kill(slot.pid, SIGKILL);
    while ((ended = ::waitpid(slot.pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  slot.pid = 0;
  return DescribeExit(status);
}

WorkerPool::Slot* WorkerPool::Acquire(std::string* reason) {
  std::unique_lock<std::mutex> lock(mu_);
  const auto free_slot = [&]() -> Slot* {
    for (Slot& slot : slots_) {
      if (!slot.busy) return &slot;
    }
    return nullptr;
  };
  Slot* slot = nullptr;
  if (!shut_ && line_.empty()) slot = free_slot();
  if (slot == nullptr && !shut_) {
    if (line_.size() >= options_.queue) {
      *reason = "every worker is busy and the queue is full";
      return nullptr;
    }
    // First come, first served: a slot freed goes to the head of the line,
    // so that no request waits while later ones are served.
    const unsigned long long ticket = next_ticket_++;
    line_.push_back(ticket);
    const bool served = freed_.wait_for(lock, options_.queue_time, [&] {
      return shut_ || (line_.front() == ticket && free_slot() != nullptr);
    });
    line_.erase(std::find(line_.begin(), line_.end(), ticket));
    // The next in line may find a slot too, or be at the head now.
    freed_.notify_all();
    if (!served && !shut_) {
      *reason = "no worker became free in time";
      return nullptr;
    }
    if (!shut_) slot = free_slot();
  }
  if (slot == nullptr) {
    *reason = "the service is stopping";
    return nullptr;
  }
  slot->busy = true;
  return slot;
}

void WorkerPool::Release(Slot* slot) {
  bool shut = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    shut = shut_;
  }
  if (shut) Reap(*slot, /*gently=*/true);
  {
    std::lock_guard<std::mutex> lock(mu_);
    slot->busy = false;
  }
  freed_.notify_all();
}

JobOutcome WorkerPool::Run(const WorkerFields& job) {
  JobOutcome outcome;
  Slot* slot = Acquire(&outcome.reason);
  if (slot == nullptr) {
    outcome.end = outcome.reason == "the service is stopping" ? JobEnd::kFailed
                                                              : JobEnd::kBusy;
    return outcome;
  }
  // A worker that died while idle is found when its socket is written to
  // (EPIPE): it is started again and the job sent once more.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (slot->pid == 0 && !Spawn(*slot, &outcome.reason)) break;
    sent = WriteWorkerMessage(slot->fd, job);
    if (!sent) Reap(*slot, /*gently=*/false);
  }
  if (!sent) {
    outcome.end = JobEnd::kFailed;
    if (outcome.reason.empty()) outcome.reason = "no worker could take the job";
    Release(slot);
    return outcome;
  }
  const WorkerRead read =
      ReadWorkerMessage(slot->fd, &outcome.reply,
                        std::chrono::steady_clock::now() + options_.job_time);
  if (read == WorkerRead::kMessage) {
    outcome.end = JobEnd::kReplied;
  } else if (read == WorkerRead::kTimedOut) {
    Reap(*slot, /*gently=*/false);
    outcome.end = JobEnd::kTimedOut;
    outcome.reason = "stamping took longer than " +
                     std::to_string(options_.job_time.count() / 1000) +
                     " seconds";
  } else {
    outcome.end = JobEnd::kCrashed;
    outcome.reason = Reap(*slot, /*gently=*/false) + " while stamping";
  }
  // A worker lost is replaced at once, so that the next job finds it up.
  if (slot->pid == 0) {
    std::string ignored;
    bool shut = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      shut = shut_;
    }
    if (!shut && !Spawn(*slot, &ignored)) slot->pid = 0;
  }
  Release(slot);
  return outcome;
}

unsigned WorkerPool::Busy() const {
  std::lock_guard<std::mutex> lock(mu_);
  unsigned busy = 0;
  for (const Slot& slot : slots_) busy += slot.busy ? 1 : 0;
  return busy;
}

unsigned WorkerPool::Waiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<unsigned>(line_.size());
}

void WorkerPool::Shutdown() {
  std::vector<Slot*> idle;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (shut_) return;
    shut_ = true;
    for (Slot& slot : slots_) {
      if (!slot.busy) {
        slot.busy = true;  // kept from any later job
        idle.push_back(&slot);
      }
    }
  }
  freed_.notify_all();
  for (Slot* slot : idle) Reap(*slot, /*gently=*/true);
}

}  // namespace wmtool
