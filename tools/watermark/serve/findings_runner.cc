/*
 * Runs lint and then check of this same program as child processes on one worker thread, and turns
 * what they print into findings for on_done. Each child reads the job's snapshot as standard input
 * and writes to a pipe. Submit and the destructor hand jobs and the stop to Run through mu_, cv_
 * and the serial_ counter, which every Submit raises. While a child runs, RunOne polls Replaced at
 * least every 100 ms, so a newer job or the stop kills the child. on_done runs only for a job that
 * no later Submit replaced before both runs ended.
 */
#include "tools/watermark/serve/findings_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

// Handed to posix_spawn so that the runs get this process's environment.
extern char** environ;

namespace wmtool {
namespace {

// The most a run may print: lint and check stop at 1000 findings.
constexpr size_t kMaxOutput = 1 << 20;
// How much lower than the preview the runs are scheduled.
constexpr int kNiceness = 10;

// The exit statuses of lint and check that mean "done": nothing found,
// and findings.
bool EndedAsLintEnds(int status) {
  // Example: exit 1 (findings) counts as done, while exit 2 or death by a signal does not.
  return WIFEXITED(status) &&
         (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
}

}  // namespace

std::vector<PreviewFinding> ParseFindings(const std::string& output,
                                          const std::string& file,
                                          const std::string& source) {
  std::vector<PreviewFinding> findings;
  const std::string prefix = file + ":";
  size_t from = 0;
  while (from < output.size()) {
    size_t end = output.find('\n', from);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(from, end - from);
    from = end + 1;
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = line.substr(prefix.size());
    static const std::string kWarning = ": warning: ";
    // Requiring digits > 0 demands at least one digit right after the prefix; strtoll then reads
    // exactly that run of digits.
    const size_t digits = rest.find_first_not_of("0123456789");
    if (digits != std::string::npos && digits > 0 &&
        rest.compare(digits, kWarning.size(), kWarning) == 0) {
      findings.push_back({source, std::strtoll(rest.c_str(), nullptr, 10),
                          rest.substr(digits + kWarning.size())});
    } else if (!rest.empty() && rest[0] == ' ') {
      findings.push_back({source, 0, rest.substr(1)});
    }
  }
  return findings;
}

FindingsRunner::FindingsRunner(std::string program,
                               std::chrono::milliseconds time_limit,
                               OnDone on_done)
    : program_(std::move(program)),
      time_limit_(time_limit),
      on_done_(std::move(on_done)),
      thread_([this] { Run(); }) {}

// stopping_ makes Run return at its next wait and makes Replaced true, so a child still running is
// killed within about one poll interval and join can return.
FindingsRunner::~FindingsRunner() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    cv_.notify_all();
  }
  thread_.join();
}

// Replaces any job still waiting and restarts the delay from now. The raised serial_ makes a run
// in progress see itself replaced.
void FindingsRunner::Submit(FindingsJob job, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mu_);
  next_ = std::move(job);
  next_due_ = std::chrono::steady_clock::now() + delay;
  ++serial_;
  cv_.notify_all();
}

bool FindingsRunner::Replaced(uint64_t serial) {
  std::lock_guard<std::mutex> lock(mu_);
  return stopping_ || serial_ != serial;
}

void FindingsRunner::Run() {
  for (;;) {
    FindingsJob job;
    uint64_t serial = 0;
    {
      // Waits until a job exists and its due time has passed. A Submit during the wait moves
      // next_due_, and the loop waits again.
      std::unique_lock<std::mutex> lock(mu_);
      for (;;) {
        if (stopping_) return;
        if (next_ && std::chrono::steady_clock::now() >= next_due_) break;
        if (next_) {
          cv_.wait_until(lock, next_due_);
        } else {
          cv_.wait(lock);
        }
      }
      job = std::move(*next_);
      next_.reset();
      // Identifies this job: any later Submit makes Replaced(serial) true.
      serial = serial_;
    }
    std::vector<PreviewFinding> findings;
    std::string failure;
    std::vector<std::string> check = {"check", "-"};
    check.insert(check.end(), job.check_arguments.begin(),
                 job.check_arguments.end());
    // Check runs only after lint. A replacement found after either run drops the job without
    // calling on_done, so stale findings are not reported.
    if (!RunOne(job, {"lint", "-"}, "lint", &findings, &failure) ||
        Replaced(serial) || !RunOne(job, check, "check", &findings, &failure) ||
        Replaced(serial)) {
      continue;
    }
    on_done_(job.generation, std::move(findings), failure);
  }
}

// Returns true also when the process could not be started or ended badly, with the reason in
// failure, so the job still reports. Only a replacement or the stop gives false.
bool FindingsRunner::RunOne(const FindingsJob& job,
                            const std::vector<std::string>& args,
                            const std::string& source,
                            std::vector<PreviewFinding>* out,
                            std::string* failure) {
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    serial = serial_;
  }
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child except as its standard output, which the dup2
  // below sets.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *failure = source + " could not be started";
    return true;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard input is the snapshot file, which the "-" argument tells lint and check
  // to read.
  posix_spawn_file_actions_addopen(&actions, 0, job.snapshot_path.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Relative picture references resolve against the definition's folder,
  // as a definition read from standard input resolves them against the
  // current one.
  posix_spawn_file_actions_addchdir_np(&actions, job.folder.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  // The preview blocks the signals that stop it in all its threads; the
  // runs start with none blocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program_.c_str(), &actions, &attributes,
                                  argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    *failure = source + " could not be started";
    return true;
  }
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), kNiceness);

  const auto deadline = std::chrono::steady_clock::now() + time_limit_;
  std::string output;
  bool ended = false;  // the process was ended by us
  bool timed_out = false;
  for (;;) {
    if (Replaced(serial)) {
      ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    pollfd fd = {pipe_fds[0], POLLIN, 0};
    // The 100 ms timeout bounds how long a replacement, the stop or the deadline can go unnoticed.
    const int ready = ::poll(&fd, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[16384];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past kMaxOutput (1 MiB) is handled like a time-out: the child is killed and its
    // output dropped.
    if (output.size() + static_cast<size_t>(n) > kMaxOutput) {
      timed_out = true;  // ended for printing too much
      break;
    }
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  // Killed only when this code ended the run; the waitpid below reaps the child in every case.
  if (ended || timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (ended) return false;
  if (timed_out) {
    *failure = source + " did not end within its limits";
    return true;
  }
  // An unexpected status is reported, yet what was printed is still parsed. Death by signal 9
  // gives "lint ended with status 137".
  if (!EndedAsLintEnds(status)) {
    *failure = source + " ended with status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status)
                                                : 128 + WTERMSIG(status));
  }
  // The definition was read from standard input, so lint and check name it "-".
  std::vector<PreviewFinding> found = ParseFindings(output, "-", source);
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

}  // namespace wmtool
