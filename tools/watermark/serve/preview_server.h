#ifndef TOOLS_WATERMARK_SERVE_PREVIEW_SERVER_H_
#define TOOLS_WATERMARK_SERVE_PREVIEW_SERVER_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestk/world.h"
#include "tools/watermark/cli/options.h"
#include "tools/watermark/http/http_server.h"
#include "tools/watermark/serve/event_hub.h"
#include "tools/watermark/serve/file_watcher.h"
#include "tools/watermark/serve/findings_runner.h"
#include "tools/watermark/serve/preview.h"
#include "tools/watermark/session/definition.h"

namespace wmtool {

// The live preview of one definition: an HTTP server (http/) that serves
// the page and its pictures, a viewer thread that reads and draws the
// definition (Preview), a watcher of the definition and its pictures that
// has it read again on every save, and the findings of lint and check
// run beside it. What changes is pushed to every open page as events.
//
// Requests (http/http_server.h's threads) are answered only when they
// carry this run's token, name this server in their Host header (a site
// whose name leads here by DNS gets nothing) and, when they come with an
// Origin, come from this server's own page; the event stream needs that
// Origin. Requests name no files: the pictures are the definition's own,
// drawn with the settings the page sends.
//
// A draw runs on the viewer thread while the connection that asked for it
// waits (at most kDrawWaitMs): other requests, the page, its events and
// pictures already drawn, are answered meanwhile.
class PreviewServer {
 public:
  struct Config {
    Definition definition;  // a local file
    ViewOptions view;       // the command line's
    ServeOptions serve;
    std::string program;  // this program, for lint and check
  };

  // The longest a request waits for the viewer thread.
  static constexpr unsigned kDrawWaitMs = 60000;

  // Starts the viewer thread (which reads the definition once), the
  // watcher and the server. Returns null with a one-line reason in
  // `error` when one of them cannot start.
  static std::unique_ptr<PreviewServer> Start(const Config& config,
                                              std::string* error);
  // Stops.
  ~PreviewServer();
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  // The page's address, with the token.
  std::string url() const;

  // True when for `idle` nothing was asked, no page was open and nothing
  // was saved.
  bool IdleFor(std::chrono::steady_clock::duration idle) const;

  // Stops serving and watching, then the viewer thread. Idempotent.
  void Stop();

 private:
  explicit PreviewServer(const Config& config);

  bool StartViewer(std::string* error);
  void ViewerMain(std::function<void(const std::string&)> started);
  // Runs `task` on the viewer thread; false when it no longer runs tasks.
  bool Post(std::function<void()> task);
  // Runs `answer` with the preview on the viewer thread and waits for its
  // response (503 when the thread is gone or the wait is too long).
  http::Response OnViewer(std::function<http::Response(Preview&)> answer);

  void OnFilesChanged();
  void Reload();  // viewer thread
  void OnFindings(uint64_t generation, std::vector<PreviewFinding> findings,
                  std::string failure);
  void PublishState();
  std::string StateJson(bool with_page_facts) const;

  http::Response Handle(const http::Request& request);
  http::Response Refusal(const http::Request& request) const;

  const Config config_;
  const std::string token_;

  // The viewer thread and the world it runs, for posting to; world_ and
  // preview_ are set while it takes tasks.
  std::thread viewer_thread_;
  mutable std::mutex viewer_mu_;
  kestk::World* world_ = nullptr;  // guarded by viewer_mu_
  Preview* preview_ = nullptr;     // viewer thread only
  std::atomic<bool> stopping_{false};
  std::atomic<bool> reload_queued_{false};

  // The state the pages are shown: the last reload's status and the
  // newest findings.
  mutable std::mutex state_mu_;
  PreviewStatus status_;                               // guarded by state_mu_
  std::shared_ptr<const std::string> text_;            // guarded by state_mu_
  uint64_t findings_generation_ = 0;                   // guarded by state_mu_
  bool findings_pending_ = false;                      // guarded by state_mu_
  std::vector<PreviewFinding> findings_;               // guarded by state_mu_
  std::string findings_failure_;                       // guarded by state_mu_
  std::chrono::steady_clock::time_point last_change_;  // guarded by state_mu_

  EventHub events_;
  std::unique_ptr<FindingsRunner> findings_runner_;
  std::unique_ptr<FileWatcher> watcher_;
  std::unique_ptr<http::Server> http_;
  // Set once the server runs: its name and origin, for the checks.
  std::atomic<bool> serving_{false};
  std::string authority_;
  std::string origin_;
};

// A secret for one run: 16 bytes from the system's random source, as 32
// hexadecimal digits. Empty when the system gives none.
std::string MakeRunToken();

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_PREVIEW_SERVER_H_
