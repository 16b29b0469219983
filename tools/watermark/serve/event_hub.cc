/*
 * Gives each subscriber its own stream, whose Read blocks until there is something to send and
 * hands the HTTP layer one event's bytes at a time. The hub keeps the newest state, so that a late
 * subscriber starts with it. It holds its streams only weakly: a stream the server has let go is
 * pruned on the next Subscribe. Publish and Close take the hub's lock and then each live stream's
 * own.
 */
#include "tools/watermark/serve/event_hub.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>

namespace wmtool {

class EventHub::Stream : public http::ResponseStream {
 public:
  // The newest state becomes the first event; an empty one, before any Publish, queues nothing.
  Stream(std::chrono::milliseconds keep_alive, std::string first)
      : keep_alive_(keep_alive), next_(Event(first)) {}

  static std::string Event(const std::string& json) {
    return json.empty() ? std::string() : "data: " + json + "\n\n";
  }

  ssize_t Read(char* out, size_t max) override {
    std::unique_lock<std::mutex> lock(mu_);
    if (sending_.empty()) {
      // A wait that times out with nothing queued sends an SSE comment line, which clients ignore,
      // to keep the connection in use.
      if (!cv_.wait_for(lock, keep_alive_,
                        [&] { return closed_ || !next_.empty(); })) {
        sending_ = ": keep-alive\n\n";
      } else if (closed_) {
        // Once closed, the stream ends even if an event is still queued.
        return kEnd;
      } else {
        // The whole queued event is taken at once, so a Push while it is being sent replaces only
        // the next event, and the one in flight is never cut.
        sending_.swap(next_);
        next_.clear();
        at_ = 0;
      }
      at_ = 0;
    }
    // An event longer than `max` goes out over several reads: 100 bytes with a max of 40 go as 40,
    // 40 and 20, and only then is the next event taken.
    const size_t n = std::min(max, sending_.size() - at_);
    std::memcpy(out, sending_.data() + at_, n);
    at_ += n;
    if (at_ == sending_.size()) sending_.clear();
    return static_cast<ssize_t>(n);
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

  void Push(const std::string& json) {
    std::lock_guard<std::mutex> lock(mu_);
    next_ = Event(json);  // replaces a state not yet sent
    cv_.notify_all();
  }

 private:
  const std::chrono::milliseconds keep_alive_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string next_;     // the next event, whole
  std::string sending_;  // the event being sent
  size_t at_ = 0;        // how much of it is sent
  bool closed_ = false;
};

std::shared_ptr<http::ResponseStream> EventHub::Subscribe() {
  std::lock_guard<std::mutex> lock(mu_);
  auto stream = std::make_shared<Stream>(keep_alive_, newest_);
  // After Close a new stream is ended at once and never stored.
  if (closed_) {
    stream->Close();
    return stream;
  }
  streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                [](const std::weak_ptr<Stream>& s) {
                                  return s.expired();
                                }),
                 streams_.end());
  streams_.push_back(stream);
  return stream;
}

void EventHub::Publish(const std::string& json) {
  std::lock_guard<std::mutex> lock(mu_);
  newest_ = json;
  for (const auto& weak : streams_) {
    if (const std::shared_ptr<Stream> stream = weak.lock()) stream->Push(json);
  }
}

void EventHub::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  for (const auto& weak : streams_) {
    if (const std::shared_ptr<Stream> stream = weak.lock()) stream->Close();
  }
}

}  // namespace wmtool
