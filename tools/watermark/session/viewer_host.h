#ifndef TOOLS_WATERMARK_SESSION_VIEWER_HOST_H_
#define TOOLS_WATERMARK_SESSION_VIEWER_HOST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kestk/host.h"
#include "kestk/world.h"
#include "kestloader/loader.h"
#include "kplat/kest_tracer.h"

namespace wmtool {

// The viewer's running parts for one command: the platform's host (a
// world whose viewer thread is the calling thread and a loader, both made
// current; kestk/host.h). While it lives it also watches the platform's traces
// for the view actor's report that a watermark definition failed to load (the
// component tells the viewer so only through its tracer); every other trace
// goes to standard error as the platform's trace level lets it.
//
// Shutdown (or the destructor) shuts the loader down, then the world, and
// puts back the trace settings. Use it on one thread only.
class ViewerHost {
 public:
  // Longest wait for one fetch: the loader gives up on a server that does
  // not connect within kConnectTimeoutMs or answer within kTotalTimeoutMs.
  static constexpr long kConnectTimeoutMs = 10000;
  static constexpr long kTotalTimeoutMs = 30000;
  // Longest wait of the command for anything the loader does: its own
  // timeouts end every fetch before this.
  static constexpr unsigned kWaitBoundMs = kTotalTimeoutMs + 5000;
  // Fetches and decodes in flight at once: enough for every picture of a
  // real definition, so that slow servers cost one timeout, not one each.
  static constexpr int kWorkerCount = 16;

  // The loader's settings for the command: the timeouts and workers above,
  // and the loader's own limits (kestloader::LoaderOptions: the largest
  // download, definition and picture, and the most memory for decoded
  // pictures), which are the command's too.
  static kestloader::LoaderOptions LoaderSettings();

  // A viewer whose loader has `options` (by default LoaderSettings()).
  explicit ViewerHost(
      const kestloader::LoaderOptions& options = LoaderSettings());
  ~ViewerHost();
  ViewerHost(const ViewerHost&) = delete;
  ViewerHost& operator=(const ViewerHost&) = delete;

  // Shuts the loader down, then the world; idempotent.
  void Shutdown();

  kestk::World& world() const { return *host_->world(); }
  kestloader::Loader& loader() const { return *host_->loader(); }

  // Runs the world's loop until `done()` or `timeout_ms` milliseconds have
  // passed; returns `done()`.
  bool RunUntil(const std::function<bool()>& done, unsigned timeout_ms) {
    return host_->RunUntil(done, timeout_ms);
  }

  // The reason of the last failed load of a watermark definition that the
  // view actor reported, or empty when it reported none.
  std::string GetDefinitionFailure() const;
  // Forgets the failure reported, before another definition is loaded.
  void ClearDefinitionFailure();

  // Fetches `url` (a path or an http(s) URL) into `bytes`, waiting at most
  // kWaitBoundMs, as ReadLocalFile reads it with at most `max_bytes`; a
  // download is removed once read. Returns false with a one-line reason in
  // `error`.
  [[nodiscard]] bool FetchFile(const std::string& url, uint64_t max_bytes,
                               std::string* bytes, std::string* error);

 private:
  void OnTrace(const kplat::TraceRecord& record);

  // Trace settings to restore.
  int user_trace_level_;
  kplat::TraceSink previous_sink_;

  mutable std::mutex mu_;           // the sink may run on any thread
  std::string definition_failure_;  // guarded by mu_

  // Made once the sink is in place, so that it sees the host's traces;
  // never empty after the constructor.
  std::optional<kestk::Host> host_;
};

// Reads the local file `path` whole into `bytes`, when it holds at most
// `max_bytes` (its size is checked before anything is read, and reading
// stops past it, should the file grow). Returns false with a one-line
// reason (without the path; naming the limit max_definition_bytes when it
// is the cause) in `error`.
[[nodiscard]] bool ReadLocalFile(const std::string& path, uint64_t max_bytes,
                                 std::string* bytes, std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_VIEWER_HOST_H_
