#ifndef KESTK_SRC_HTTP_SESSION_H_
#define KESTK_SRC_HTTP_SESSION_H_

// The loader's http(s) transfers, behind an interface that the http module
// (platform/kestk/http, a library of its own loaded on the first http(s)
// fetch: http_module.h) implements. A process that reads only
// local files never loads the module nor the network libraries it stands on.
//
// Not installed: only libkestk and the module include it. Both are built
// from one tree with one compiler, so C++ types may cross between them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestloader {

// One download asked of a session.
struct HttpRequest {
  std::string url;  // http:// or https://
  // Credentials for a server that asks for them, sent only to the URL's
  // own host; both empty: none.
  std::string user_name;
  std::string password;
  long connect_timeout_ms = 0;
  long total_timeout_ms = 0;
  long max_redirects = 0;  // followed only to http and https
  // An announced length above it fails before the body comes (kTooLarge);
  // one that is not announced is the sink's to stop.
  uint64_t max_bytes = 0;
};

// What a transfer hands its caller and asks of it, all on the transferring
// thread.
class HttpSink {
 public:
  // Takes the next `bytes` of the body. False stops the transfer: it ends
  // with kWriteFailed (the sink knows why).
  virtual bool Write(const char* data, size_t bytes) = 0;
  // The bytes received so far and the announced total (0: not announced).
  // Called often while data comes, and once more when the transfer ends.
  virtual void Progress(uint64_t received, uint64_t expected) = 0;
  // True when the transfer is to stop (kStopped); asked at least every
  // tenth of a second and after every wake-up.
  virtual bool ShouldStop() = 0;

 protected:
  ~HttpSink() = default;
};

// How a transfer ended.
struct HttpResult {
  enum class Status {
    kOk,           // a complete answer came; see `http_status`
    kStopped,      // the sink asked to stop
    kTooLarge,     // the announced length passed `max_bytes`
    kWriteFailed,  // the sink refused data
    kTimedOut,     // a timeout of the request passed
    kFailed,       // anything else; `detail` says what
  };
  Status status = Status::kFailed;
  long http_status = 0;  // the last answer's status, for kOk
  // The network library's reason for kTimedOut and kFailed, on one line;
  // it may hold the URL as given, user information included.
  std::string detail;
};

// A connection cache for one thread's transfers, one at a time.
class HttpSession {
 public:
  virtual ~HttpSession() = default;
  // Runs `request` to its end on the calling thread, handing the body to
  // `sink`.
  virtual HttpResult Transfer(const HttpRequest& request, HttpSink& sink) = 0;
  // Makes a transfer in progress ask ShouldStop at once. May be called from
  // any thread while the session lives.
  virtual void WakeUp() = 0;
};

// The module's one entry point, by this name: a new session, owned by the
// caller; null when the network library cannot start one.
extern "C" {
typedef HttpSession* (*CreateHttpSessionFunction)();
}
inline constexpr char kCreateHttpSessionName[] = "KestHttpCreateSession";

}  // namespace kestloader

#endif  // KESTK_SRC_HTTP_SESSION_H_
