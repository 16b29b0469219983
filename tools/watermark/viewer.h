#ifndef TOOLS_WATERMARK_VIEWER_H_
#define TOOLS_WATERMARK_VIEWER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/world.h"
#include "kestloader/loader.h"
#include "kplat/kest_tracer.h"

namespace wmtool {

// The viewer's running parts for one command: a world whose viewer thread
// is the calling thread, made current, and a loader, made current. While it
// lives it also watches the platform's traces for the view actor's report
// that a watermark definition failed to load (the component tells the
// viewer so only through its tracer); every other trace goes to standard
// error as the platform's trace level lets it.
//
// Shutdown (or the destructor) shuts the loader down, then the world, and
// puts back the trace settings. Use it on one thread only.
class Viewer {
 public:
  // Longest wait for one fetch: the loader gives up on a server that does
  // not connect within kConnectTimeoutMs or answer within kTotalTimeoutMs.
  static constexpr long kConnectTimeoutMs = 10000;
  static constexpr long kTotalTimeoutMs = 30000;
  // Longest wait of the command for anything the loader does: its own
  // timeouts end every fetch before this.
  static constexpr unsigned kWaitBoundMs = kTotalTimeoutMs + 5000;

  Viewer();
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Shuts the loader down, then the world; idempotent.
  void Shutdown();

  kestk::World& world() const { return *world_; }
  kestloader::Loader& loader() const { return *loader_; }

  // Runs the world's loop until `done()` or `timeout_ms` milliseconds have
  // passed; returns `done()`.
  bool RunUntil(const std::function<bool()>& done, unsigned timeout_ms) const;

  // The reason of the last failed load of a watermark definition that the
  // view actor reported, or empty when it reported none.
  std::string GetDefinitionFailure() const;

  // Fetches `url` (a path or an http(s) URL) into `bytes`, waiting at most
  // kWaitBoundMs. Returns false with a one-line reason in `error`.
  bool FetchFile(const std::string& url, std::string* bytes,
                 std::string* error);

 private:
  void OnTrace(const kplat::TraceRecord& record);

  kcore::SmartPtr<kestk::World> world_;
  kcore::SmartPtr<kestloader::Loader> loader_;
  bool shut_down_ = false;

  // Trace settings to restore.
  int user_trace_level_;
  kplat::TraceSink previous_sink_;

  mutable std::mutex mu_;           // the sink may run on any thread
  std::string definition_failure_;  // guarded by mu_
};

// Reads the local file `path` whole into `bytes`. Returns false with a
// one-line reason (without the path) in `error`.
bool ReadLocalFile(const std::string& path, std::string* bytes,
                   std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_VIEWER_H_
