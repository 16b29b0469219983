#ifndef TOOLS_WATERMARK_HTTP_HTTP_SERVER_H_
#define TOOLS_WATERMARK_HTTP_HTTP_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/watermark/http/http_message.h"

struct MHD_Daemon;

namespace wmtool {
namespace http {

// What a server accepts: every limit holds whatever its peers send.
struct ServerOptions {
  // The numeric IPv4 or IPv6 address to listen on.
  std::string address = "127.0.0.1";
  // 0: a free port, chosen by the system.
  uint16_t port = 0;
  // Connections open at once; more are closed as they are accepted. Each
  // has a thread of its own, so a slow answer keeps no other waiting.
  unsigned max_connections = 32;
  // The request line and headers of one request. Within it a request
  // longer than `max_header_bytes` is answered 431 in JSON; past the
  // memory of its connection (twice that, at least 16 KiB) the server
  // library answers it itself and closes the connection.
  size_t max_header_bytes = 8192;
  // The body of one request; a longer one is answered 413 and its
  // connection closed: at once when its Content-Length announces it, else
  // as soon as what was sent passes the limit (the rest is never read).
  // 0: requests carry no body.
  uint64_t max_body_bytes = 0;
  // When set, each body is written to a file of its own created in this
  // folder (mode 0600) as it comes in, rather than held in memory, and
  // removed once its request has been answered (Request::body_path); a
  // multipart/form-data body is parsed as it comes, each part into a file
  // of its own (Request::form; at most kMaxFormParts, else 400).
  std::string spool_folder;
  // The bytes of the spooled bodies held at once, together (0: no bound
  // but each body's). A request whose announced body does not fit beside
  // the others is answered 503 with Retry-After before its body is read; a
  // body without an announced length that passes it has its connection
  // closed. What a request holds is given back when it ends.
  uint64_t max_spool_bytes = 0;
  // A connection on which nothing is received or sent for this long is
  // closed (a stream that is waiting sends a keep-alive of its own).
  unsigned idle_timeout_seconds = 30;
};

// The most parts of a multipart/form-data body.
inline constexpr size_t kMaxFormParts = 16;

// An HTTP/1.1 server on libmicrohttpd: it parses, bounds and answers;
// what an answer holds is its handler's. A request that libmicrohttpd
// cannot parse, or whose headers overflow its connection's memory, it
// answers itself (400, 431) with a body of its own, or closes. The handler runs
// on the connection's thread, for several connections at once, so it must be
// safe to call concurrently; a long handler delays only its own
// connection. An exception from the handler is answered 500.
//
// Stop (or the destructor) closes every open stream, ends the
// connections and waits for their threads: the handler is not called
// after it returns.
class Server {
 public:
  using Handler = std::function<Response(const Request& request)>;

  // Starts serving on `options.address` and `options.port`. Returns null
  // with a one-line reason in `error` when the address is not numeric or
  // the port cannot be had.
  static std::unique_ptr<Server> Start(const ServerOptions& options,
                                       Handler handler, std::string* error);

  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port listened on (the one chosen when the options named 0).
  uint16_t port() const { return port_; }
  // "ADDRESS:PORT" as a Host header names this server: an IPv6 address
  // in brackets.
  std::string authority() const;
  // "http://" + authority().
  std::string origin() const { return "http://" + authority(); }

  // Requests answered or being answered, and open streams; any thread.
  unsigned ActiveRequests() const;
  // When the last request came in or ended (the start, before any).
  std::chrono::steady_clock::time_point LastActivity() const;

  // Stops accepting connections (the listening socket is closed, so
  // that a load balancer sees this instance go at once); the open ones
  // are answered as before. Stop still ends them.
  void StopAccepting();

  void Stop();

  // The server's internals, for its own callbacks.
  struct Connection;
  void OnRequestEnded(Connection* connection);
  Response Answer(Connection& connection);
  void Track(const std::shared_ptr<ResponseStream>& stream);
  void Touch();
  // Takes `bytes` of max_spool_bytes for a request; false when they do not
  // fit. Give back what was taken with ReleaseSpool.
  bool ReserveSpool(uint64_t bytes);
  void ReleaseSpool(uint64_t bytes);
  const ServerOptions& options() const { return options_; }

 private:
  Server(const ServerOptions& options, Handler handler);

  const ServerOptions options_;
  const Handler handler_;
  MHD_Daemon* daemon_ = nullptr;
  uint16_t port_ = 0;

  mutable std::mutex mu_;
  unsigned active_ = 0;                                  // guarded by mu_
  std::chrono::steady_clock::time_point last_activity_;  // guarded by mu_
  std::vector<std::weak_ptr<ResponseStream>> streams_;   // guarded by mu_
  bool stopping_ = false;                                // guarded by mu_
  uint64_t spooled_ = 0;                                 // guarded by mu_
};

// Whether `request` came to `server` by its own name: its Host header is
// exactly server.authority() (letters in any case). A page of another
// site that a name of its own points at this address (DNS rebinding)
// sends that name instead.
bool HostNamesServer(const Request& request, const Server& server);

// Compares two secrets in a time that does not depend on where they
// first differ.
bool SecretsEqual(const std::string& a, const std::string& b);

}  // namespace http
}  // namespace wmtool

#endif  // TOOLS_WATERMARK_HTTP_HTTP_SERVER_H_
