/*
 * Sets up a world and a loader for one command, makes both current, and routes every platform
 * trace through OnTrace while the Viewer lives. The constructor saves the user's trace level and
 * sink before changing them, and Shutdown puts both back after shutting down the loader and then
 * the world. OnTrace keeps the reason from the view actor's "failed to load" record for
 * GetDefinitionFailure, and prints only the records within the saved level. FetchFile starts an
 * asynchronous fetch, runs the world's loop until the event finishes, and then reads the kept file
 * with ReadLocalFile.
 */
#include "tools/watermark/viewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "kestloader/file_event.h"

namespace wmtool {
namespace {

// What the view actor traces when its definition fails to load.
constexpr char kFailureModule[] = "Watermark";
constexpr char kFailureCategory[] = "View";
constexpr char kFailurePrefix[] = "Failed to load watermark file - ";

// Turns an errno value into its standard text, so errors read as one line without the path.
std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// The platform's default sink, for the records the user's level lets
// through.
void PrintTrace(const kplat::TraceRecord& r) {
  std::fprintf(stderr, "%s/%s: %s", r.module.c_str(), r.category.c_str(),
               r.message.c_str());
  // Adds a line break only when the message lacks one; an empty message still prints as one line.
  if (r.message.empty() || r.message.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace

// The user's level is read before the body changes it; Shutdown restores this value, and OnTrace
// compares each record against it.
Viewer::Viewer() : user_trace_level_(kplat::GetTraceLevel()) {
  // The failure report is an info record: let it reach the sink, which
  // prints only what the user's level lets through.
  kplat::SetTraceLevel(std::max<int>(user_trace_level_, kplat::kTraceInfo));
  // The old sink is kept so Shutdown can reinstall it. The lambda captures `this`, so it must be
  // replaced before the Viewer is destroyed, which the destructor does through Shutdown.
  previous_sink_ = kplat::SetTraceSink(
      [this](const kplat::TraceRecord& record) { OnTrace(record); });

  // The world is made current before the loader is created on it; Shutdown clears them in the
  // opposite order.
  world_ = kestk::World::Create();
  kestk::World::SetWorld(world_);
  kestloader::LoaderOptions options;
  options.connect_timeout_ms = kConnectTimeoutMs;
  options.total_timeout_ms = kTotalTimeoutMs;
  loader_ = kestloader::Loader::Create(world_, options);
  kestloader::Loader::SetLoader(loader_);
}

Viewer::~Viewer() { Shutdown(); }

void Viewer::Shutdown() {
  // The flag makes a second call do nothing, so an explicit Shutdown followed by the destructor
  // shuts down only once.
  if (shut_down_) return;
  shut_down_ = true;
  loader_->Shutdown();
  kestloader::Loader::SetLoader(nullptr);
  world_->Shutdown();
  kestk::World::SetWorld(nullptr);
  // The sink goes back only after the world is down, so traces made during shutdown still pass
  // through OnTrace.
  kplat::SetTraceSink(std::move(previous_sink_));
  kplat::SetTraceLevel(user_trace_level_);
}

bool Viewer::RunUntil(const std::function<bool()>& done,
                      unsigned timeout_ms) const {
  return world_->RunUntil(done, timeout_ms);
}

std::string Viewer::GetDefinitionFailure() const {
  std::lock_guard<std::mutex> lock(mu_);
  return definition_failure_;
}

// Example: the message "Failed to load watermark file - not found\r\n" gives the reason "not
// found". A message that is exactly the prefix gives "the fetch failed". Each later failure
// overwrites the one before, so only the last is kept.
void Viewer::OnTrace(const kplat::TraceRecord& record) {
  static const std::string kPrefix = kFailurePrefix;
  if (record.module == kFailureModule && record.category == kFailureCategory &&
      record.message.compare(0, kPrefix.size(), kPrefix) == 0) {
    std::string reason = record.message.substr(kPrefix.size());
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
      reason.pop_back();
    std::lock_guard<std::mutex> lock(mu_);
    definition_failure_ = reason.empty() ? "the fetch failed" : reason;
  }
  // The level was raised to let info records through; those above the user's own level reach this
  // sink but are dropped here.
  if (record.type <= user_trace_level_) PrintTrace(record);
}

bool Viewer::FetchFile(const std::string& url, std::string* bytes,
                       std::string* error) {
  kcore::SmartPtr<kestloader::FileEvent> event(new kestloader::FileEvent());
  // The file is kept until the loader shuts down, so it is read here,
  // after the completion.
  if (!loader_->GetFileForUrl(kcore::Symbol(url), kcore::Symbol::EMPTY,
                              event.Get(), /*keep_file=*/true,
                              /*synchronous=*/false, kcore::Symbol::EMPTY,
                              kcore::Symbol::EMPTY)) {
    *error = "the loader refused the fetch";
    return false;
  }
  // The wait bound is longer than the loader's total timeout, so a timeout here means the loader
  // never finished; the event is then cancelled.
  if (!RunUntil([&] { return !event->IsPending(); }, kWaitBoundMs)) {
    event->Cancel();
    *error = "timed out";
    return false;
  }
  if (event->GetStatus() != kestk::BaseAsyncEvent::kSuccess) {
    *error = event->GetErrorText().empty() ? "the fetch failed"
                                           : event->GetErrorText();
    return false;
  }
  // The file is read only after a successful completion; `bytes` stays unchanged on every failure
  // path.
  return ReadLocalFile(event->GetFilePath().str(), bytes, error);
}

bool ReadLocalFile(const std::string& path, std::string* bytes,
                   std::string* error) {
  // O_CLOEXEC keeps the descriptor out of any program this process executes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried and is not reported as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = ErrnoText(errno);
      ::close(fd);
      return false;
    }
    // A read of zero bytes marks end of file; the content so far is the whole file.
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  *bytes = std::move(content);
  return true;
}

}  // namespace wmtool
