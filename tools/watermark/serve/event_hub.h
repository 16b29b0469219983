#ifndef TOOLS_WATERMARK_SERVE_EVENT_HUB_H_
#define TOOLS_WATERMARK_SERVE_EVENT_HUB_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/watermark/http/http_message.h"

namespace wmtool {

// Pushes the preview's state to every open page as Server-Sent Events
// ("data: JSON" and a blank line per event). Each state replaces the one
// before: a page that reads slowly gets the newest state once, never a
// growing queue. A stream with nothing to send sends a comment every
// `keep_alive`, so that idle limits do not close it. Thread-safe.
class EventHub {
 public:
  explicit EventHub(std::chrono::milliseconds keep_alive)
      : keep_alive_(keep_alive) {}

  // A stream for one page; it starts with the newest state.
  std::shared_ptr<http::ResponseStream> Subscribe();
  // Sends `json` (one line of JSON) to every stream, and to those that
  // subscribe later until the next Publish.
  void Publish(const std::string& json);
  // Ends every stream; later ones end at once.
  void Close();

 private:
  class Stream;

  const std::chrono::milliseconds keep_alive_;
  std::mutex mu_;
  std::string newest_;                          // guarded by mu_
  bool closed_ = false;                         // guarded by mu_
  std::vector<std::weak_ptr<Stream>> streams_;  // guarded by mu_
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_EVENT_HUB_H_
