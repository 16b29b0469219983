/*
 * Runs the stamping service. It reads an optional token and makes a private spool folder. It loads
 * the definitions and starts a pool of worker processes running this same program. It then answers
 * HTTP through StampService until SIGTERM or SIGINT. Signals are blocked before any thread starts.
 * The spool comes before the store, which writes its copies there. On a signal the server stops
 * accepting, waits for open requests up to the timeout plus ten seconds, and then stops along with
 * the pool. Locals are destroyed in reverse order, so the store unlinks its copies before the
 * spool folder empties and removes itself.
 */
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/watermark/cli/commands.h"
#include "tools/watermark/http/http_server.h"
#include "tools/watermark/serve_stamp/definition_store.h"
#include "tools/watermark/serve_stamp/stamp_service.h"
#include "tools/watermark/serve_stamp/stamp_worker.h"
#include "tools/watermark/serve_stamp/worker_pool.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/session/viewer_host.h"

namespace wmtool {
namespace {

// One line to standard error, whole, with the time (UTC) in front.
void LogLine(const std::string& line) {
  // One static mutex for all callers, so lines from many threads never interleave. The time is
  // formatted before the lock is taken.
  static std::mutex mu;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // ISO 8601 in UTC is 20 characters, which fits the 32-byte buffer with its NUL.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::lock_guard<std::mutex> lock(mu);
  std::fprintf(stderr, "%s watermark serve-stamp: %s\n", stamp, line.c_str());
  std::fflush(stderr);
}

// A folder of the service's own for bodies, outputs and definition
// copies, removed with what it holds when the service ends.
class SpoolFolder {
 public:
  bool Make(std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces XXXXXX in place, so the string's buffer
    // must be writable.
    std::string path = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                       "/watermark-stamp-XXXXXX";
    if (::mkdtemp(&path[0]) == nullptr) {
      *error = "cannot make a folder in " + path.substr(0, path.rfind('/')) +
               ": " + std::strerror(errno);
      return false;
    }
    path_ = path;
    return true;
  }
  ~SpoolFolder() {
    // path_ is empty when Make failed or was never called, so there is nothing to remove.
    if (path_.empty()) return;
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") ::unlink((path_ + "/" + name).c_str());
      }
      ::closedir(dir);
    }
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The token of --token-file: its first line. False with a reason when it
// cannot be read or is empty.
bool ReadToken(const std::string& file, std::string* token,
               std::string* error) {
  constexpr uint64_t kMaxTokenFileBytes = 4096;
  std::string bytes;
  if (!ReadLocalFile(file, kMaxTokenFileBytes, &bytes, error)) {
    *error = file + ": cannot read the token: " + *error;
    return false;
  }
  *token = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (token->empty()) {
    *error = file + ": the token is empty";
    return false;
  }
  return true;
}

// Splits "ADDR:PORT" or "[ADDR]:PORT" (checked by the option's parser).
void SplitAddress(const std::string& listen, std::string* address,
                  uint16_t* port) {
  // rfind keeps an IPv6 address's colons in the address: "[::1]:8080" gives "::1" and 8080.
  const size_t colon = listen.rfind(':');
  *address = listen.substr(0, colon);
  if (address->size() >= 2 && address->front() == '[' &&
      address->back() == ']') {
    *address = address->substr(1, address->size() - 2);
  }
  *port = static_cast<uint16_t>(std::stoul(listen.substr(colon + 1)));
}

std::string ProgramPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // An empty path when readlink fails.
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

}  // namespace

int RunServeStamp(const Options& options) {
  const ServeStampOptions& given = options.serve_stamp;
  if (given.definitions.empty()) {
    return Report(kExitUsage,
                  "serve-stamp needs --definitions DIR (see 'watermark "
                  "serve-stamp --help')");
  }
  std::string error;
  std::string token;
  if (!given.token_file.empty() &&
      !ReadToken(given.token_file, &token, &error)) {
    return Report(kExitUsage, error);
  }
  // The signals that stop the service are taken by sigwait below: blocked
  // here, before any thread starts, so that every thread inherits that.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Blocked before any thread starts, so every thread inherits the mask and only the sigwait below
  // takes these signals.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  SpoolFolder spool;
  if (!spool.Make(&error)) return Report(kExitInternal, error);
  // Made absolute, so the base folders handed out with copies do not depend on the current folder.
  DefinitionStore definitions(AbsolutePath(given.definitions), spool.path(),
                              LogLine);
  size_t loaded = 0;
  if (!definitions.LoadAll(&loaded, &error)) return Report(kExitUsage, error);

  WorkerPoolOptions pool_options;
  pool_options.program = ProgramPath();
  // The worker memory limit goes from MiB to bytes through uint64_t, so the shift cannot overflow:
  // 512 gives 536870912.
  pool_options.args = {kStampWorkerArgument,
                       std::to_string(uint64_t{given.worker_memory_mib} << 20)};
  pool_options.workers = given.workers;
  // Zero means one worker per online core, and one if that count is unknown.
  if (pool_options.workers == 0) {
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    pool_options.workers = cores > 0 ? static_cast<unsigned>(cores) : 1;
  }
  pool_options.queue = given.queue;
  pool_options.job_time = std::chrono::seconds(given.timeout_seconds);
  pool_options.queue_time = std::chrono::seconds(given.timeout_seconds);
  WorkerPool pool(pool_options);
  if (!pool.Start(&error)) return Report(kExitInternal, error);

  StampServiceSettings settings;
  settings.token = token;
  settings.spool_folder = spool.path();
  StampService service(definitions, pool, settings, LogLine);

  http::ServerOptions server_options;
  SplitAddress(given.listen, &server_options.address, &server_options.port);
  // Every worker busy, the queue full, and room to answer the rest 503.
  server_options.max_connections = pool_options.workers + given.queue + 16;
  server_options.max_body_bytes = uint64_t{given.max_body_mib} << 20;
  server_options.spool_folder = spool.path();
  // The spool bound is never below one full body: a 100 MiB body limit with 50 MiB of spool gives
  // 100 MiB.
  server_options.max_spool_bytes =
      uint64_t{std::max(given.max_spool_mib, given.max_body_mib)} << 20;
  server_options.idle_timeout_seconds = 30;
  std::unique_ptr<http::Server> server = http::Server::Start(
      server_options,
      [&](const http::Request& request) { return service.Handle(request); },
      &error);
  if (!server) return Report(kExitUsage, error);
  std::printf("listening on %s\n", server->origin().c_str());
  std::fflush(stdout);
  LogLine("listening on " + server->origin() + " with " +
          std::to_string(pool.size()) + " workers; " + std::to_string(loaded) +
          " definitions from " + given.definitions);

  int signal_number = 0;
  // sigwait returns nonzero on error, so the loop repeats until a signal is actually taken.
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  // No new connection; those open are answered, within a bound.
  server->StopAccepting();
  LogLine(std::string("stopping on ") + ::strsignal(signal_number) +
          ": finishing " + std::to_string(server->ActiveRequests()) +
          " requests");
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(given.timeout_seconds + 10);
  while (server->ActiveRequests() > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    // Polls every 20 ms until no request is active or the deadline passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const unsigned unfinished = server->ActiveRequests();
  // The server is stopped before the pool it hands jobs to is shut down.
  server->Stop();
  pool.Shutdown();
  LogLine(unfinished == 0 ? "stopped"
                          : "stopped with " + std::to_string(unfinished) +
                                " requests unfinished");
  // Either stop signal ends with exit code 0.
  return kExitOk;
}

}  // namespace wmtool
