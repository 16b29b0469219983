#ifndef TESTS_SUPPORT_TEST_HTTP_SERVER_H_
#define TESTS_SUPPORT_TEST_HTTP_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A tiny HTTP/1.0-style server on 127.0.0.1 with an ephemeral port, for
// the tests that fetch over HTTP: one thread accepts, one thread serves each
// connection, every answer closes its connection. Answers are set per
// path before the requests come.
class TestHttpServer {
 public:
  struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Accept the request and never answer (until the server stops).
    bool hang = false;
    // Answer only once Release has been called (or the server stops).
    bool held = false;
    // Send the body in pieces of this many bytes, pausing between them.
    size_t piece = 0;
    std::chrono::milliseconds pause{0};
    // Answer `status` only to requests with this Authorization header;
    // others get 401 with a Basic challenge.
    std::string required_authorization;
    // Send this many bytes of 'x' after `body` (made as they are sent, so
    // that a body of gigabytes costs no memory).
    uint64_t generated = 0;
    // Announce no Content-Length: the body ends when the connection does.
    bool no_length = false;
  };

  TestHttpServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ok_ = listen_fd_ >= 0 &&
          ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr),
                 sizeof(addr)) == 0 &&
          ::listen(listen_fd_, 64) == 0;
    socklen_t len = sizeof(addr);
    if (ok_ && ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr),
                             &len) == 0) {
      port_ = ntohs(addr.sin_port);
    } else {
      ok_ = false;
    }
    if (ok_) accept_thread_ = std::thread([this] { AcceptLoop(); });
  }

  ~TestHttpServer() { Stop(); }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  bool ok() const { return ok_; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void Set(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(mu_);
    responses_[path] = std::move(response);
  }
  void SetBody(const std::string& path, const std::string& body) {
    Response response;
    response.body = body;
    Set(path, std::move(response));
  }
  void SetRedirect(const std::string& path, const std::string& location) {
    Response response;
    response.status = 302;
    response.headers.push_back({"Location", location});
    Set(path, std::move(response));
  }

  // Lets every held answer go, now and later.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

  // How many requests for `path` have arrived (read completely).
  int Requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }

  // How many bytes of answers (heads and bodies) the server has handed to
  // the network so far.
  uint64_t BytesSent() const { return bytes_sent_.load(); }

  // Waits until `count` requests for `path` have arrived; false after 10 s.
  bool WaitForRequests(const std::string& path, int count) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      auto it = counts_.find(path);
      return it != counts_.end() && it->second >= count;
    });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopped_) return;
      stopped_ = true;
    }
    cv_.notify_all();
    if (accept_thread_.joinable()) accept_thread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mu_);
      threads.swap(connections_);
    }
    for (std::thread& t : threads) t.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
  }

 private:
  bool Stopped() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  }

  void AcceptLoop() {
    while (!Stopped()) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Reads the request head; false when the peer went away or we stopped.
  bool ReadHead(int fd, std::string& head) {
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (Stopped()) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) return false;
      head.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes_sent_ += static_cast<uint64_t>(n);
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  void Serve(int fd) {
    std::string head;
    if (!ReadHead(fd, head)) {
      ::close(fd);
      return;
    }
    const size_t sp1 = head.find(' ');
    const size_t sp2 = head.find(' ', sp1 + 1);
    const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string path = target.substr(0, target.find('?'));
    std::string authorization;
    const size_t auth = head.find("\r\nAuthorization: ");
    if (auth != std::string::npos) {
      const size_t start = auth + 17;
      authorization = head.substr(start, head.find("\r\n", start) - start);
    }
    Response response;
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++counts_[path];
      auto it = responses_.find(path);
      if (it != responses_.end()) {
        response = it->second;
        known = true;
      }
    }
    cv_.notify_all();
    if (!known) {
      response.status = 404;
      response.body = "not found";
    }
    if (response.held) {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return released_ || stopped_; });
    }
    if (response.hang) {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopped_; });
      lock.unlock();
      ::close(fd);
      return;
    }
    if (!response.required_authorization.empty() &&
        authorization != response.required_authorization) {
      response.status = 401;
      response.headers = {{"WWW-Authenticate", "Basic realm=\"test\""}};
      response.body = "who are you";
      response.piece = 0;
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) +
                      " Answer\r\nConnection: close\r\n";
    if (!response.no_length) {
      out += "Content-Length: " +
             std::to_string(response.body.size() + response.generated) + "\r\n";
    }
    for (const auto& header : response.headers)
      out += header.first + ": " + header.second + "\r\n";
    out += "\r\n";
    bool sent = SendAll(fd, out.data(), out.size());
    const size_t piece =
        response.piece > 0 ? response.piece : response.body.size();
    for (size_t at = 0; sent && at < response.body.size(); at += piece) {
      if (Stopped()) break;
      if (at > 0 && response.pause.count() > 0)
        std::this_thread::sleep_for(response.pause);
      sent = SendAll(fd, response.body.data() + at,
                     std::min(piece, response.body.size() - at));
    }
    const std::string filler(65536, 'x');
    for (uint64_t left = response.generated; sent && left > 0;) {
      if (Stopped()) break;
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(left, filler.size()));
      sent = SendAll(fd, filler.data(), n);
      left -= n;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::thread accept_thread_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;                       // guarded by mu_
  bool released_ = false;                      // guarded by mu_
  std::map<std::string, Response> responses_;  // guarded by mu_
  std::map<std::string, int> counts_;          // guarded by mu_
  std::vector<std::thread> connections_;       // guarded by mu_
  std::atomic<uint64_t> bytes_sent_{0};
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_TEST_HTTP_SERVER_H_
