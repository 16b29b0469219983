/*
 * Runs the built command in a forked child with its output and error piped back, and turns the
 * child's exit into a CommandResult with status, both streams and peak memory. The three public
 * entry points all call one Run, which differs only in the input file and an optional ready
 * callback with the signal it sends. Run builds argv and envp before forking, then polls both
 * pipes until each reaches end of file or the one-minute deadline passes, and only then reaps the
 * child. The rest are file helpers for fixtures and expected outputs, and key-based scanners that
 * pull raw values out of printed JSON without parsing it.
 */
#include "command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

// The parent's environment; Run copies it into a new envp, so the TMPDIR and LSAN_OPTIONS changes
// affect only the child.
extern char** environ;

namespace tooltest {
namespace {

// Limit for a whole run; once it passes, the child gets SIGKILL and the status becomes -1 even if
// it had exited.
constexpr int kTimeoutMs = 60000;
// How often RunCommandUntil asks whether to send its signal.
constexpr int kReadyPollMs = 10;

// Reads one chunk of up to 4096 bytes. End of file, or any error other than EINTR, marks the pipe
// closed so the poll loop stops watching it; after EINTR it stays open and is read again on the
// next poll.
void Append(int fd, std::string& to, bool& open) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    to.append(buffer, static_cast<size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

CommandResult Run(const std::vector<std::string>& args, const std::string& dir,
                  const std::function<bool()>& ready, int signal_number,
                  const std::string& input_path);

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& args,
                         const std::string& dir) {
  return Run(args, dir, nullptr, 0, "/dev/null");
}

CommandResult RunCommandWithInput(const std::vector<std::string>& args,
                                  const std::string& dir,
                                  const std::string& input_path) {
  return Run(args, dir, nullptr, 0, input_path);
}

CommandResult RunCommandUntil(const std::vector<std::string>& args,
                              const std::string& dir,
                              const std::function<bool()>& ready,
                              int signal_number) {
  return Run(args, dir, ready, signal_number, "/dev/null");
}

namespace {

CommandResult Run(const std::vector<std::string>& args, const std::string& dir,
                  const std::function<bool()>& ready, int signal_number,
                  const std::string& input_path) {
  CommandResult result;
  // The program path comes from the WM_COMMAND macro and is passed to execve as is, with no PATH
  // search.
  std::vector<std::string> words = {WM_COMMAND};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into `words`, so `words` must not grow or change until execve has used
  // them.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The environment, with TMPDIR the run's folder and without the leak
  // checker's settings: a sanitizer build of the command must run clean
  // as it is.
  std::vector<std::string> env_words;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string word = *e;
    // An inherited TMPDIR is dropped as well, so the one added below is the only TMPDIR the child
    // sees.
    if (word.compare(0, 13, "LSAN_OPTIONS=") != 0 &&
        word.compare(0, 7, "TMPDIR=") != 0) {
      env_words.push_back(word);
    }
  }
  env_words.push_back("TMPDIR=" + dir);
  std::vector<char*> envp;
  for (std::string& w : env_words) envp.push_back(w.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  // With O_CLOEXEC the original pipe ends close at exec; the dup2 copies on 1 and 2 do not inherit
  // the flag and survive. If either pipe fails, the result keeps its default status -1.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    const int input_fd = ::open(input_path.c_str(), O_RDONLY);
    // If the input file cannot be opened, the child keeps the parent's standard input.
    if (input_fd >= 0) ::dup2(input_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // 126 when the folder cannot be entered and 127 when execve fails; the parent reports both as
    // ordinary exit statuses.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The write ends are closed in the parent before anything else; otherwise the reads would never
  // see end of file after the child exits.
  if (pid < 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
  }

  bool out_open = true;
  bool err_open = true;
  bool timed_out = false;
  // With no callback this starts true, so no signal is sent and each poll waits for the rest of
  // the deadline.
  bool signalled = !ready;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  // The loop ends when both pipes close, not when the child exits, so output written just before
  // exit is still collected.
  while (out_open || err_open) {
    if (!signalled && ready()) {
      ::kill(pid, signal_number);
      signalled = true;
    }
    // A descriptor of -1 makes poll skip that slot and leave its revents at 0.
    pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int wait_ms =
        signalled ? static_cast<int>(left.count()) : kReadyPollMs;
    const int n = ::poll(fds, 2, wait_ms);
    if (n < 0 && errno == EINTR) continue;
    // Any other poll error leaves the loop; wait4 below then blocks until the child ends.
    if (n < 0) break;
    // revents also reports POLLHUP, so a closed pipe is read once more and Append sees its end of
    // file.
    if (fds[0].revents != 0) Append(out_pipe[0], result.out, out_open);
    if (fds[1].revents != 0) Append(err_pipe[0], result.err, err_open);
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int wstatus = 0;
  rusage usage{};
  // The child is reaped on every path, including after a timeout SIGKILL, with retries on EINTR.
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  // ru_maxrss is in kilobytes on Linux: 2048 gives 2097152 bytes.
  result.peak_bytes = uint64_t{static_cast<uint64_t>(usage.ru_maxrss)} * 1024;
  // Checking ready matters: without a callback, signalled was true from the start.
  result.interrupted = ready && signalled;
  // For example, SIGTERM (15) gives 143. If wait4 failed and wstatus shows neither exit nor
  // signal, the status stays -1.
  if (timed_out) {
    result.status = -1;
  } else if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.status = 128 + WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace

std::string TestDir() { return WM_TOOLS_TEST_DIR; }
std::string DataDir() { return TestDir() + "/data"; }

// An unreadable or missing path yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  // The temporary stream is flushed and closed at the end of the statement; a failed write is not
  // reported.
  std::ofstream(path, std::ios::binary) << content;
}

std::string Expected(const std::string& name) {
  std::string text = ReadFile(TestDir() + "/expected/" + name);
  const std::string marker = "@DATA@";
  // Each search resumes after the inserted folder, so a folder path that itself contains the
  // marker is not expanded again.
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at)) {
    text.replace(at, marker.size(), DataDir());
    at += DataDir().size();
  }
  return text;
}

std::string MaskExtents(const std::string& json) {
  const std::string key = "\"extent\": [";
  std::string masked = json;
  // For example, "extent": [120, 34] becomes "extent": [W, H]; an empty [] also becomes [W, H],
  // and an unclosed bracket ends the masking.
  for (size_t at = masked.find(key); at != std::string::npos;
       at = masked.find(key, at)) {
    at += key.size();
    const size_t end = masked.find(']', at);
    if (end == std::string::npos) break;
    masked.replace(at, end - at, "W, H");
  }
  return masked;
}

namespace {

// The raw text of each value that follows `"key": `, ending where `end`
// says.
template <class End>
std::vector<std::string> Values(const std::string& json, const std::string& key,
                                char opening, End end) {
  std::vector<std::string> values;
  const std::string marker = "\"" + key + "\": ";
  for (size_t at = json.find(marker); at != std::string::npos;
       at = json.find(marker, at)) {
    at += marker.size();
    // A marker at the very end of the text has no value, so the scan stops.
    if (at >= json.size()) break;
    // With an opening character, a value that does not start with it is skipped. With 0, the value
    // is scalar, so strings, arrays and objects are skipped.
    if (opening != 0) {
      if (json[at] != opening) continue;
      ++at;
    } else if (json[at] == '"' || json[at] == '[' || json[at] == '{') {
      continue;
    }
    const size_t stop = end(at);
    // The end functor returns the index just past the value; npos means the value is unterminated,
    // and scanning stops.
    if (stop == std::string::npos) break;
    values.push_back(json.substr(at, stop - at));
  }
  return values;
}

}  // namespace

std::vector<std::string> JsonStrings(const std::string& json,
                                     const std::string& key) {
  return Values(json, key, '"', [&](size_t at) {
    for (size_t i = at; i < json.size(); ++i) {
      // The character after a backslash is skipped, so "a\"b" ends at the last quote and yields
      // a\"b still escaped.
      if (json[i] == '\\') {
        ++i;
      } else if (json[i] == '"') {
        return i;
      }
    }
    return std::string::npos;
  });
}

std::vector<std::string> JsonScalars(const std::string& json,
                                     const std::string& key) {
  return Values(json, key, 0, [&](size_t at) {
    // A scalar runs to the next comma, newline, closing brace or bracket, or the end of the text;
    // "width": 120, gives 120. This functor never returns npos.
    const size_t stop = json.find_first_of(",\n}]", at);
    return stop == std::string::npos ? json.size() : stop;
  });
}

std::vector<std::string> JsonArrays(const std::string& json,
                                    const std::string& key) {
  // The contents end at the first ']'; "center": [495, 385] gives 495, 385.
  return Values(json, key, '[', [&](size_t at) { return json.find(']', at); });
}

}  // namespace tooltest
