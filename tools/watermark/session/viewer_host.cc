#include "tools/watermark/session/viewer_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "kestloader/file_event.h"
#include "kestloader/url.h"

namespace wmtool {
namespace {

// What the view actor traces when its definition fails to load.
constexpr char kFailureModule[] = "Watermark";
constexpr char kFailureCategory[] = "View";
constexpr char kFailurePrefix[] = "Failed to load watermark file - ";

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// The platform's default sink, for the records the user's level lets
// through; a URL's user information is left out.
void PrintTrace(const kplat::TraceRecord& r) {
  const std::string message = kestloader::WithoutUrlUserInfo(r.message);
  std::fprintf(stderr, "%s/%s: %s", r.module.c_str(), r.category.c_str(),
               message.c_str());
  if (message.empty() || message.back() != '\n') std::fputc('\n', stderr);
}

// A fetch whose completion reads the fetched file, so that the loader may
// remove a download as soon as it has been read.
class ReadingFileEvent : public kestloader::FileEvent {
 public:
  explicit ReadingFileEvent(uint64_t max_bytes) : max_bytes_(max_bytes) {}

  bool read() const { return read_; }
  std::string& bytes() { return bytes_; }
  const std::string& read_error() const { return read_error_; }

 protected:
  ~ReadingFileEvent() override = default;
  void OnComplete(EventStatus status) override {
    if (status != kSuccess) return;
    read_ =
        ReadLocalFile(GetFilePath().str(), max_bytes_, &bytes_, &read_error_);
  }

 private:
  const uint64_t max_bytes_;
  bool read_ = false;
  std::string bytes_;
  std::string read_error_;
};

}  // namespace

ViewerHost::ViewerHost(const kestloader::LoaderOptions& options)
    : user_trace_level_(kplat::GetTraceLevel()) {
  // The failure report is an info record: let it reach the sink, which
  // prints only what the user's level lets through.
  kplat::SetTraceLevel(std::max<int>(user_trace_level_, kplat::kTraceInfo));
  previous_sink_ = kplat::SetTraceSink(
      [this](const kplat::TraceRecord& record) { OnTrace(record); });
  host_.emplace(options);
}

kestloader::LoaderOptions ViewerHost::LoaderSettings() {
  kestloader::LoaderOptions options;
  options.connect_timeout_ms = kConnectTimeoutMs;
  options.total_timeout_ms = kTotalTimeoutMs;
  options.worker_count = kWorkerCount;
  return options;
}

ViewerHost::~ViewerHost() { Shutdown(); }

void ViewerHost::Shutdown() {
  if (host_->IsShutDown()) return;
  host_->Shutdown();
  kplat::SetTraceSink(std::move(previous_sink_));
  kplat::SetTraceLevel(user_trace_level_);
}

std::string ViewerHost::GetDefinitionFailure() const {
  std::lock_guard<std::mutex> lock(mu_);
  return definition_failure_;
}

void ViewerHost::ClearDefinitionFailure() {
  std::lock_guard<std::mutex> lock(mu_);
  definition_failure_.clear();
}

void ViewerHost::OnTrace(const kplat::TraceRecord& record) {
  static const std::string kPrefix = kFailurePrefix;
  if (record.module == kFailureModule && record.category == kFailureCategory &&
      record.message.compare(0, kPrefix.size(), kPrefix) == 0) {
    std::string reason = record.message.substr(kPrefix.size());
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
      reason.pop_back();
    std::lock_guard<std::mutex> lock(mu_);
    definition_failure_ = reason.empty() ? "the fetch failed" : reason;
  }
  if (record.type <= user_trace_level_) PrintTrace(record);
}

bool ViewerHost::FetchFile(const std::string& url, uint64_t max_bytes,
                           std::string* bytes, std::string* error) {
  kcore::SmartPtr<ReadingFileEvent> event(new ReadingFileEvent(max_bytes));
  if (!loader().GetFileForUrl(kcore::Symbol(url), kcore::Symbol::EMPTY,
                              event.Get(), /*keep_file=*/false,
                              /*synchronous=*/false, kcore::Symbol::EMPTY,
                              kcore::Symbol::EMPTY)) {
    *error = "the loader refused the fetch";
    return false;
  }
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
  if (!event->read()) {
    *error = event->read_error();
    return false;
  }
  *bytes = std::move(event->bytes());
  return true;
}

bool ReadLocalFile(const std::string& path, uint64_t max_bytes,
                   std::string* bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  const auto too_large = [&](uint64_t size, bool at_least) {
    *error = "the definition " +
             std::string(at_least ? "has more than " : "of ") +
             std::to_string(size) + " bytes is larger than the limit of " +
             std::to_string(max_bytes) + " bytes (max_definition_bytes)";
    ::close(fd);
    return false;
  };
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && static_cast<uint64_t>(st.st_size) > max_bytes) {
    return too_large(static_cast<uint64_t>(st.st_size), false);
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read the file: " + ErrnoText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > max_bytes - content.size())
      return too_large(max_bytes, true);
    content.append(buffer, static_cast<size_t>(n));
  }
  // A file that ends before the size it had is being cut: what was read is
  // only a part of it.
  struct stat now;
  if (regular && content.size() < static_cast<uint64_t>(st.st_size) &&
      ::fstat(fd, &now) == 0 && now.st_size < st.st_size) {
    *error = "cannot read the file: it became shorter while it was read";
    ::close(fd);
    return false;
  }
  ::close(fd);
  *bytes = std::move(content);
  return true;
}

}  // namespace wmtool
