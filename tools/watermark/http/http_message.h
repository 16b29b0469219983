#ifndef TOOLS_WATERMARK_HTTP_HTTP_MESSAGE_H_
#define TOOLS_WATERMARK_HTTP_HTTP_MESSAGE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wmtool {
namespace http {

// One part of a multipart/form-data body that the server spooled: what
// the part says of itself, and the file that holds its bytes (removed with
// the request).
struct FormPart {
  std::string name;          // its form field's name
  std::string file_name;     // the file name it states; empty for none
  std::string content_type;  // its Content-Type; empty for none
  std::string path;
  uint64_t size = 0;
};

// One request as the server hands it to its handler: complete, its body
// read whole (within the server's body limit), in `body`, or in a file
// when the server spools bodies (ServerOptions::spool_folder).
struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the URL's path, percent-decoded, without its query
  // The query's arguments in order, decoded; an argument without '='
  // has an empty value.
  std::vector<std::pair<std::string, std::string>> query;
  // The headers in order, names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The file that holds the body when the server spools bodies (empty
  // otherwise), and its size. The server removes it once the request has
  // been answered; the handler must not.
  std::string body_path;
  uint64_t body_size = 0;
  // The parts of a multipart/form-data body when the server spools bodies
  // (body_path is then empty, and body_size counts the whole body), in the
  // order they came.
  std::vector<FormPart> form;
  // The peer's address ("127.0.0.1"); empty when unknown.
  std::string peer;

  // The first header named `name` (lower case); nothing when absent.
  std::optional<std::string> Header(const std::string& name) const;
  // The first query argument named `name`; nothing when absent.
  std::optional<std::string> Query(const std::string& name) const;
  // Every value of the query argument `name`, in order.
  std::vector<std::string> QueryAll(const std::string& name) const;
};

// The body of a response that is produced while it is sent (an event
// stream, a large file). The server calls Read on the connection's own
// thread, one call at a time; Close may come from any thread, also during
// a Read.
class ResponseStream {
 public:
  // What Read returns at the end of the stream.
  static constexpr ssize_t kEnd = -1;

  virtual ~ResponseStream() = default;
  // Writes the next bytes into `out` (at most `max`, which is at least 1)
  // and returns how many, waiting until there are some; kEnd when the
  // stream is over (then or after Close). Never returns 0.
  virtual ssize_t Read(char* out, size_t max) = 0;
  // Ends the stream: the Read waiting now, and every later one, returns
  // kEnd soon. The server calls it when it stops.
  virtual void Close() = 0;
};

// An open file whose bytes are an answer's body. It owns `fd`, which it
// closes unless the server has taken it over.
class ResponseFile {
 public:
  // Takes `fd`, open for reading at its start, holding `size` bytes.
  ResponseFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~ResponseFile();
  ResponseFile(const ResponseFile&) = delete;
  ResponseFile& operator=(const ResponseFile&) = delete;

  uint64_t size() const { return size_; }
  // Hands the descriptor over to the caller; -1 once it has been.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
  const uint64_t size_;
};

// One answer. Every answer that is not 2xx carries a one-line JSON error
// (Error()); the server adds headers that every answer carries (no
// caching, no sniffing, no framing, no referrer).
struct Response {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is produced by the stream and `body` is ignored.
  std::shared_ptr<ResponseStream> stream;
  // When set, the body is the file's bytes, sent from it as the peer takes
  // them (with its length announced), and `body` is ignored.
  std::shared_ptr<ResponseFile> file;

  // `status` with the body {"error": MESSAGE, "status": STATUS} on one
  // line, as application/json.
  static Response Error(int status, const std::string& message);
  // 200 with `json` (one JSON text) as application/json.
  static Response Json(std::string json);
  // 200 with `bytes` of the type `content_type`.
  static Response Bytes(std::string content_type, std::string bytes);
};

}  // namespace http
}  // namespace wmtool

#endif  // TOOLS_WATERMARK_HTTP_HTTP_MESSAGE_H_
