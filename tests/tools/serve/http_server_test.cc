// The HTTP layer under requests that break its limits, sent over raw
// loopback sockets so that nothing on the client side bounds them.

#include "tools/watermark/http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "support/temp_dir.h"

namespace {

using wmtool::http::Request;
using wmtool::http::Response;
using wmtool::http::ResponseFile;
using wmtool::http::ResponseStream;
using wmtool::http::Server;
using wmtool::http::ServerOptions;

// A loopback connection to `port`; -1 when it cannot be made.
int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
      0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// What arrives on `fd` until the peer closes it or `wait_ms` pass with
// nothing new.
std::string ReadUntilClosed(int fd, int wait_ms = 10000) {
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// One request on a connection of its own, with "Connection: close"; the
// whole answer.
std::string Exchange(uint16_t port, const std::string& request) {
  const int fd = Connect(port);
  if (fd < 0) return "";
  SendAll(fd, request);
  std::string answer = ReadUntilClosed(fd);
  ::close(fd);
  return answer;
}

std::string Get(uint16_t port, const std::string& target,
                const std::string& extra_headers = "") {
  return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                            extra_headers + "Connection: close\r\n\r\n");
}

int StatusOf(const std::string& answer) {
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0) return 0;
  return std::stoi(answer.substr(9, 3));
}

std::string BodyOf(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

// An error body is one line of JSON naming the status.
void ExpectJsonError(const std::string& answer, int status) {
  SCOPED_TRACE(answer.substr(0, 400));
  EXPECT_EQ(status, StatusOf(answer));
  EXPECT_NE(std::string::npos,
            answer.find("Content-Type: application/json\r\n"));
  const std::string body = BodyOf(answer);
  ASSERT_FALSE(body.empty());
  EXPECT_EQ('{', body.front());
  EXPECT_EQ(body.size() - 1, body.find('\n'));  // one line
  EXPECT_NE(std::string::npos,
            body.find("\"status\": " + std::to_string(status)));
}

std::unique_ptr<Server> StartServer(const ServerOptions& options,
                                    Server::Handler handler) {
  std::string error;
  std::unique_ptr<Server> server =
      Server::Start(options, std::move(handler), &error);
  EXPECT_NE(nullptr, server) << error;
  return server;
}

Response Echo(const Request& request) {
  if (request.path == "/throw") throw std::runtime_error("boom");
  if (request.path == "/text-error") {
    Response response = Response::Bytes("text/html", "<b>nope</b>\n");
    response.status = 404;
    return response;
  }
  std::string body = request.method + " " + request.path;
  for (const auto& arg : request.query) {
    body += " " + arg.first + "=" + arg.second;
  }
  body += " body=" + std::to_string(request.body.size());
  return Response::Bytes("text/plain", body);
}

TEST(HttpServer, AnswersAndEveryErrorIsOneLineOfJson) {
  const std::unique_ptr<Server> server = StartServer(ServerOptions(), Echo);
  ASSERT_NE(nullptr, server);
  const uint16_t port = server->port();
  EXPECT_NE(0, port);

  const std::string ok = Get(port, "/a%20b?x=1&y=%3D&z");
  EXPECT_EQ(200, StatusOf(ok));
  EXPECT_EQ("GET /a b x=1 y== z= body=0", BodyOf(ok));
  for (const char* header :
       {"Cache-Control: no-store", "X-Content-Type-Options: nosniff",
        "X-Frame-Options: DENY", "Referrer-Policy: no-referrer"}) {
    EXPECT_NE(std::string::npos, ok.find(header)) << header;
  }

  ExpectJsonError(Get(port, "/throw"), 500);
  // A handler's error of another type is still answered in JSON, its text
  // as the message.
  const std::string converted = Get(port, "/text-error");
  ExpectJsonError(converted, 404);
  EXPECT_NE(std::string::npos, converted.find("<b>nope</b>"));
}

TEST(HttpServer, BoundsHeadersAndBodies) {
  ServerOptions options;
  options.max_header_bytes = 2048;
  options.max_body_bytes = 100;
  const std::unique_ptr<Server> server = StartServer(options, Echo);
  ASSERT_NE(nullptr, server);
  const uint16_t port = server->port();

  // Within the connection's memory: the layer's own answer.
  ExpectJsonError(Get(port, "/", "X-Big: " + std::string(3000, 'a') + "\r\n"),
                  431);
  ExpectJsonError(Get(port, "/?" + std::string(2100, 'q')), 431);
  // Far past it: the library ends the request itself, with no answer of
  // the handler and nothing held.
  const std::string huge =
      Get(port, "/", "X-Huge: " + std::string(200000, 'a') + "\r\n");
  EXPECT_TRUE(huge.empty() || StatusOf(huge) >= 400) << huge.substr(0, 200);

  // A body as announced, and one sent in chunks without an announcement.
  ExpectJsonError(
      Exchange(port,
               "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 101\r\n"
               "Connection: close\r\n\r\n" +
                   std::string(101, 'b')),
      413);
  std::string chunked =
      "POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n";
  for (int i = 0; i < 5; ++i)
    chunked += "20\r\n" + std::string(32, 'c') + "\r\n";
  chunked += "0\r\n\r\n";
  ExpectJsonError(Exchange(port, chunked), 413);
  const std::string fits = Exchange(
      port,
      "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\nConnection: "
      "close\r\n\r\n" +
          std::string(100, 'b'));
  EXPECT_EQ("POST / body=100", BodyOf(fits));

  // After all that, it still answers.
  EXPECT_EQ(200, StatusOf(Get(port, "/")));
}

// A body spooled to a file of the folder, within the limit, is the handler's
// to read and gone once answered; an answer from a file is sent whole with
// its length; after StopAccepting no connection is taken, and the one open
// is still answered.
TEST(HttpServer, SpoolsBodiesToFilesAndAnswersFromFiles) {
  testsupport::TempDir spool;
  ServerOptions options;
  options.max_body_bytes = 1 << 20;
  options.spool_folder = spool.path();
  std::string seen_path;
  const std::unique_ptr<Server> server =
      StartServer(options, [&](const Request& request) {
        seen_path = request.body_path;
        EXPECT_TRUE(request.body.empty());
        // The answer is the body's own file, sent back from a descriptor.
        const int fd = ::open(request.body_path.c_str(), O_RDONLY | O_CLOEXEC);
        Response response;
        response.content_type = "application/octet-stream";
        response.file = std::make_shared<ResponseFile>(fd, request.body_size);
        return response;
      });
  ASSERT_NE(nullptr, server);
  std::string body;
  for (int i = 0; i < 70000; ++i) body += static_cast<char>('a' + i % 26);
  const std::string answer = Exchange(
      server->port(), "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                          std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_EQ(200, StatusOf(answer));
  EXPECT_NE(std::string::npos, answer.find("Content-Length: 70000\r\n"));
  EXPECT_TRUE(BodyOf(answer) == body);
  EXPECT_EQ(0u, seen_path.find(spool.path() + "/"));
  EXPECT_TRUE(spool.List().empty());

  // A connection the server has taken (its first request answered) is
  // still served after StopAccepting; new ones are refused once the
  // server's thread lets go of the listening socket.
  const int open_fd = Connect(server->port());
  ASSERT_GE(open_fd, 0);
  const std::string post =
      "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n";
  SendAll(open_fd, post + "\r\nabc");
  EXPECT_EQ("abc", BodyOf(ReadUntilClosed(open_fd, 500)));
  server->StopAccepting();
  int refused = 0;
  for (int i = 0; i < 200 && refused != -1; ++i) {
    refused = Connect(server->port());
    if (refused >= 0) {
      ::close(refused);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_EQ(-1, refused);
  SendAll(open_fd, post + "Connection: close\r\n\r\nabc");
  const std::string last = ReadUntilClosed(open_fd);
  ::close(open_fd);
  EXPECT_EQ("abc", BodyOf(last));
}

// The bodies spooled at once are bounded together: a body announced
// beside others that fill the bound is turned away before it is sent, and
// the room comes back when they end.
TEST(HttpServer, BoundsTheBodiesSpooledTogether) {
  testsupport::TempDir spool;
  ServerOptions options;
  options.max_body_bytes = 100;
  options.max_spool_bytes = 150;
  options.spool_folder = spool.path();
  const std::unique_ptr<Server> server = StartServer(options, Echo);
  ASSERT_NE(nullptr, server);
  const std::string post =
      "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n"
      "Connection: close\r\n\r\n";
  // Holds 100 of the 150 while its body comes in.
  const int holding = Connect(server->port());
  ASSERT_GE(holding, 0);
  SendAll(holding, post + std::string(50, 'a'));
  for (int i = 0; i < 200 && spool.List().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string refused = Exchange(server->port(), post);
  ExpectJsonError(refused, 503);
  EXPECT_NE(std::string::npos, refused.find("Retry-After: 1\r\n"));
  SendAll(holding, std::string(50, 'a'));
  EXPECT_EQ(200, StatusOf(ReadUntilClosed(holding)));
  ::close(holding);
  EXPECT_EQ(200,
            StatusOf(Exchange(server->port(), post + std::string(100, 'b'))));
}

TEST(HttpServer, BoundsConnectionsAndClosesIdleOnes) {
  ServerOptions options;
  options.max_connections = 3;
  options.idle_timeout_seconds = 1;
  const std::unique_ptr<Server> server = StartServer(options, Echo);
  ASSERT_NE(nullptr, server);
  const uint16_t port = server->port();

  // Three connections that send half a request and stall.
  int stalled[3];
  for (int& fd : stalled) {
    fd = Connect(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "GET / HTTP/1.1\r\nHost: h\r\n"));
  }
  // A fourth is let go of unanswered while they are open.
  EXPECT_EQ("", Get(port, "/"));
  // The stalled ones are closed for idling, without an answer of the
  // handler.
  for (const int fd : stalled) {
    const std::string got = ReadUntilClosed(fd, 20000);
    EXPECT_EQ(std::string::npos, got.find("body=")) << got;
    ::close(fd);
  }
  // Then there is room again.
  std::string answer;
  for (int attempt = 0; attempt < 50 && StatusOf(answer) != 200; ++attempt) {
    answer = Get(port, "/");
    if (StatusOf(answer) != 200) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_EQ(200, StatusOf(answer));
}

TEST(HttpServer, ASlowAnswerKeepsNoOtherWaiting) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const std::unique_ptr<Server> server =
      StartServer(ServerOptions(), [released](const Request& request) {
        if (request.path == "/slow") released.wait();
        return Response::Bytes("text/plain", request.path);
      });
  ASSERT_NE(nullptr, server);
  const uint16_t port = server->port();
  std::future<std::string> slow =
      std::async(std::launch::async, [port] { return Get(port, "/slow"); });
  // The slow answer waits until the fast one has come back: were they
  // served one after the other, this would never end (the read gives up
  // after 10 s and the test fails).
  const std::string fast = Get(port, "/fast");
  release.set_value();
  EXPECT_EQ("/fast", BodyOf(fast));
  EXPECT_NE(std::string::npos, slow.get().find("/slow"));
}

// A stream that sends a line whenever it is told to, until closed.
class TickStream : public ResponseStream {
 public:
  ssize_t Read(char* out, size_t max) override {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return closed_ || ticks_ > 0; });
    if (closed_) return kEnd;
    --ticks_;
    const std::string line = "tick\n";
    const size_t n = std::min(max, line.size());
    line.copy(out, n);
    return static_cast<ssize_t>(n);
  }
  void Close() override {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }
  void Tick() {
    std::lock_guard<std::mutex> lock(mu_);
    ++ticks_;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int ticks_ = 0;
  bool closed_ = false;
};

TEST(HttpServer, StopEndsOpenStreams) {
  auto stream = std::make_shared<TickStream>();
  std::unique_ptr<Server> server =
      StartServer(ServerOptions(), [stream](const Request&) {
        Response response;
        response.content_type = "text/event-stream";
        response.stream = stream;
        return response;
      });
  ASSERT_NE(nullptr, server);
  const int fd = Connect(server->port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendAll(fd, "GET / HTTP/1.1\r\nHost: h\r\n\r\n"));
  stream->Tick();
  std::string got;
  char buffer[1024];
  while (got.find("tick") == std::string::npos) {
    pollfd p = {fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 10000), 0);
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(1u, server->ActiveRequests());
  // The stream waits for a tick that never comes; Stop must not wait for
  // it.
  server->Stop();
  ReadUntilClosed(fd);
  ::close(fd);
  server.reset();
}

TEST(HttpServer, HostAndSecretChecks) {
  const std::unique_ptr<Server> server = StartServer(ServerOptions(), Echo);
  ASSERT_NE(nullptr, server);
  const std::string own = "127.0.0.1:" + std::to_string(server->port());
  struct Case {
    std::string host;
    bool names;
  };
  const Case cases[] = {
      {own, true},
      {"127.0.0.1", false},  // without the port
      {"localhost:" + std::to_string(server->port()), false},
      {"evil.example:" + std::to_string(server->port()), false},
      {own + ".evil.example", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Request request;
    if (!c.host.empty()) request.headers.emplace_back("host", c.host);
    EXPECT_EQ(c.names, wmtool::http::HostNamesServer(request, *server));
  }
  EXPECT_TRUE(wmtool::http::SecretsEqual("abc", "abc"));
  EXPECT_FALSE(wmtool::http::SecretsEqual("abc", "abd"));
  EXPECT_FALSE(wmtool::http::SecretsEqual("abc", "ab"));
  EXPECT_FALSE(wmtool::http::SecretsEqual("", "a"));
}

TEST(HttpServer, RefusesAnAddressItCannotHave) {
  std::string error;
  ServerOptions options;
  options.address = "not-an-address";
  EXPECT_EQ(nullptr, Server::Start(options, Echo, &error));
  EXPECT_NE(std::string::npos, error.find("not a numeric IP address"));

  const std::unique_ptr<Server> first = StartServer(ServerOptions(), Echo);
  ASSERT_NE(nullptr, first);
  options.address = "127.0.0.1";
  options.port = first->port();
  EXPECT_EQ(nullptr, Server::Start(options, Echo, &error));
  EXPECT_NE(std::string::npos, error.find("cannot listen"));
}

}  // namespace
