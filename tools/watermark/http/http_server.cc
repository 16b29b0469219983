/*
 * Serves HTTP through libmicrohttpd with one thread per connection, turning each request into a
 * Request, passing it to the handler and queuing the Response it gets back. OnAccess runs first
 * when the headers are in: it creates a Connection and checks the header size, the announced
 * length and the spool room, and it sets up a form parser. It then runs once for each piece of the
 * body, which is kept in memory, spooled to one file or split into part files, and once more with
 * no data, when it picks an error or calls Server::Answer. OnCompleted passes the Connection to
 * OnRequestEnded, which gives back its spool reservation and deletes it; the destructor removes
 * its files. The active count, last activity time, spooled total, tracked streams and stopping
 * flag are shared under mu_.
 */
#include "tools/watermark/http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "tools/watermark/json/json.h"

namespace wmtool {
namespace http {

// What one request holds while libmicrohttpd hands it over in parts.
struct Server::Connection {
  Server* server = nullptr;
  Request request;
  // Set once an answer is queued before the request was read whole.
  bool answered = false;
  // Set when the body passed the limit; what is read of it is dropped.
  bool too_large = false;
  // Bytes read and thrown away past the body limit; OnAccess closes the connection once this
  // passes 64 KiB.
  uint64_t dropped = 0;
  // The body's file when bodies are spooled: -1 until the first bytes.
  int spool_fd = -1;
  // Why the body could not be spooled; empty while it can.
  std::string spool_error;
  // What this request holds of the server's max_spool_bytes.
  uint64_t spool_reserved = 0;
  // The parser of a multipart/form-data body, and why it stopped (empty
  // while it goes on); spool_fd is then the file of the part being read.
  MHD_PostProcessor* form = nullptr;
  std::string form_error;
  std::string folder;  // where the parts go

  // Runs from OnRequestEnded, whether or not the request was answered. It frees the parser, closes
  // a half-written file, and unlinks the body's file and every part's file, so the handler never
  // has to clean them up.
  ~Connection() {
    if (form != nullptr) MHD_destroy_post_processor(form);
    if (spool_fd >= 0) ::close(spool_fd);
    if (!request.body_path.empty()) ::unlink(request.body_path.c_str());
    for (const FormPart& part : request.form) ::unlink(part.path.c_str());
  }
};

namespace {

// Headers that every answer carries: nothing is kept by caches, sniffed
// into another type, shown inside another site's frame, or told where it
// came from.
const std::pair<const char*, const char*> kCommonHeaders[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
};

// Only ASCII letters change; other bytes pass unchanged, so the result does not depend on the
// locale.
std::string ToLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Callback for MHD_get_connection_values: appends each key and value to the vector given as cls,
// turning a null (such as an argument without '=') into an empty string. Returning MHD_YES asks
// for the next pair.
MHD_Result CollectPair(void* cls, MHD_ValueKind, const char* key,
                       const char* value) {
  auto* pairs =
      static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
  pairs->emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
  return MHD_YES;
}

// The numeric text of an IPv4 or IPv6 peer; any other family, or no address info, gives "". The
// buffer is sized for the longer IPv6 form.
std::string PeerOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "";
  char text[INET6_ADDRSTRLEN] = "";
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET,
                &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6,
                &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr,
                text, sizeof text);
  }
  return text;
}

// The length of the request line and headers, as far as they can be told
// apart after parsing: the path, the query and each header with its
// separators.
size_t HeaderBytes(const Request& request, const char* url) {
  // The 12 covers the spaces, " HTTP/1.1" and CRLF. For example, "GET" with url "/a" gives 3 + 2 +
  // 12 = 17, the length of "GET /a HTTP/1.1\r\n". Each query argument adds 2 for its '=' and '&',
  // and each header adds 4 for ": " and CRLF.
  size_t total = request.method.size() + std::strlen(url) + 12;
  for (const auto& arg : request.query) {
    total += arg.first.size() + arg.second.size() + 2;
  }
  for (const auto& header : request.headers) {
    total += header.first.size() + header.second.size() + 4;
  }
  return total;
}

// Content reader for a streamed answer. The position is ignored because the stream is read
// strictly in order. Any result that is not positive, kEnd included, ends the response.
ssize_t ReadStream(void* cls, uint64_t, char* buffer, size_t max) {
  auto* stream = static_cast<std::shared_ptr<ResponseStream>*>(cls);
  const ssize_t n = (*stream)->Read(buffer, max);
  return n > 0 ? n : MHD_CONTENT_READER_END_OF_STREAM;
}

// Runs when libmicrohttpd drops the response; deleting the heap copy drops this response's hold on
// the stream.
void FreeStream(void* cls) {
  delete static_cast<std::shared_ptr<ResponseStream>*>(cls);
}

void FreeString(void* cls) { delete static_cast<std::string*>(cls); }

// Builds the libmicrohttpd response from one of three sources, chosen in this order: the file (its
// descriptor handed over, its length known), the stream (unknown size, read in pieces of at most
// 16 KiB), or the body (moved to a heap string that FreeString frees). The content type, the
// common headers and then the response's own headers are added. MHD_NO, returned when no response
// could be made, makes libmicrohttpd close the connection.
MHD_Result Queue(MHD_Connection* connection, Response response,
                 Server* server) {
  MHD_Response* answer = nullptr;
  if (response.file) {
    const int fd = response.file->Release();
    // A file whose descriptor was already released yields no response, so MHD_NO is returned.
    if (fd >= 0) {
      // libmicrohttpd owns the descriptor from here, also on failure.
      answer = MHD_create_response_from_fd64(response.file->size(), fd);
    }
  } else if (response.stream) {
    // Registered so that Stop can close it.
    server->Track(response.stream);
    // This heap copy keeps the stream alive for as long as libmicrohttpd holds the response.
    auto* held = new std::shared_ptr<ResponseStream>(response.stream);
    answer = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024,
                                               ReadStream, held, FreeStream);
    // FreeStream is not handed over when creation fails, so the copy is freed here.
    if (answer == nullptr) delete held;
  } else {
    auto* body = new std::string(std::move(response.body));
    answer = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->empty() ? nullptr : &(*body)[0], FreeString, body);
    if (answer == nullptr) delete body;
  }
  if (answer == nullptr) return MHD_NO;
  MHD_add_response_header(answer, "Content-Type",
                          response.content_type.c_str());
  for (const auto& header : kCommonHeaders) {
    MHD_add_response_header(answer, header.first, header.second);
  }
  for (const auto& header : response.headers) {
    MHD_add_response_header(answer, header.first.c_str(),
                            header.second.c_str());
  }
  const MHD_Result queued = MHD_queue_response(
      connection, static_cast<unsigned>(response.status), answer);
  // Only this function's reference is dropped; a queued response is kept by libmicrohttpd until it
  // is sent.
  MHD_destroy_response(answer);
  return queued;
}

// Writes `n` bytes to `fd` whole. Returns "" or why it could not.
std::string WriteAll(int fd, const char* data, size_t n) {
  // Loops over short writes and retries a write cut short by a signal (EINTR). A write that
  // returns 0 is reported as "disk full", so the loop cannot spin forever.
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? std::strerror(errno) : "disk full";
    data += written;
    n -= static_cast<size_t>(written);
  }
  return "";
}

// Appends `n` bytes to the body's file in `folder`, created on the first
// call; on failure sets the connection's spool_error (the file is removed
// with the connection).
void Spool(Server::Connection& state, const std::string& folder,
           const char* data, size_t n) {
  Request& request = state.request;
  // The first bytes create the file. mkostemp picks a unique name in the folder, and O_CLOEXEC
  // keeps the descriptor out of child processes.
  if (state.spool_fd < 0) {
    std::string path = folder + "/body-XXXXXX";
    state.spool_fd = ::mkostemp(&path[0], O_CLOEXEC);
    if (state.spool_fd < 0) {
      state.spool_error = std::strerror(errno);
      return;
    }
    request.body_path = path;
  }
  // After a failure body_size stops growing, and OnAccess makes no further calls once spool_error
  // is set.
  state.spool_error = WriteAll(state.spool_fd, data, n);
  if (state.spool_error.empty()) request.body_size += n;
}

// libmicrohttpd's parser hands over each part of a form in pieces; a piece
// at offset 0 of another field (or after bytes of this one) starts a part.
MHD_Result OnFormData(void* cls, MHD_ValueKind, const char* key,
                      const char* filename, const char* content_type,
                      const char*, const char* data, uint64_t off,
                      size_t size) {
  auto* state = static_cast<Server::Connection*>(cls);
  std::vector<FormPart>& form = state->request.form;
  const std::string name = key != nullptr ? key : "";
  // For example, field "a" arrives at offsets 0 and 100, then field "b" at offset 0, giving two
  // parts. Two files under the same name "files" still make two parts, because the second comes at
  // offset 0 while the first already holds bytes.
  const bool starts = off == 0 && (form.empty() || form.back().name != name ||
                                   form.back().size > 0);
  if (starts) {
    // Checked before a file is made, so a form with many parts cannot create more than
    // kMaxFormParts files.
    if (form.size() >= kMaxFormParts) {
      state->form_error =
          "more than " + std::to_string(kMaxFormParts) + " parts in the form";
      return MHD_NO;
    }
    // Closes the previous part's file; its path stays in form so the destructor can remove it.
    if (state->spool_fd >= 0) ::close(state->spool_fd);
    std::string path = state->folder + "/part-XXXXXX";
    state->spool_fd = ::mkostemp(&path[0], O_CLOEXEC);
    if (state->spool_fd < 0) {
      // MHD_NO stops the parser; OnAccess then finds spool_error set and answers 507.
      state->spool_error = std::strerror(errno);
      return MHD_NO;
    }
    FormPart part;
    part.name = name;
    part.file_name = filename != nullptr ? filename : "";
    part.content_type = content_type != nullptr ? content_type : "";
    part.path = path;
    form.push_back(std::move(part));
  }
  const std::string error = WriteAll(state->spool_fd, data, size);
  if (!error.empty()) {
    state->spool_error = error;
    return MHD_NO;
  }
  form.back().size += size;
  return MHD_YES;
}

// libmicrohttpd calls this at least three times for each request: once with the headers, once for
// each piece of the body, and once more with *upload_data_size at 0. Returning MHD_NO closes the
// connection.
MHD_Result OnAccess(void* cls, MHD_Connection* connection, const char* url,
                    const char* method, const char*, const char* upload_data,
                    size_t* upload_data_size, void** con_cls) {
  Server* server = static_cast<Server*>(cls);
  auto* state = static_cast<Server::Connection*>(*con_cls);
  if (state == nullptr) {
    // The headers are in: check them before any body is read.
    state = new Server::Connection();
    state->server = server;
    *con_cls = state;
    // Counts the request as active; OnRequestEnded undoes this when libmicrohttpd reports it done.
    server->Touch();
    Request& request = state->request;
    request.method = method;
    request.path = url;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectPair,
                              &request.query);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectPair,
                              &request.headers);
    // Lowered so that Request::Header, which matches exactly, finds names given in lower case.
    for (auto& header : request.headers) header.first = ToLower(header.first);
    request.peer = PeerOf(connection);
    const ServerOptions& options = server->options();
    if (HeaderBytes(request, url) > options.max_header_bytes) {
      // Marks the request answered so its body pieces are consumed and dropped, and the final call
      // queues nothing more.
      state->answered = true;
      return Queue(connection,
                   Response::Error(
                       431,
                       "the request's headers are longer "
                       "than " +
                           std::to_string(options.max_header_bytes) + " bytes"),
                   server);
    }
    const std::optional<std::string> length = request.Header("content-length");
    if (length) {
      char* end = nullptr;
      errno = 0;
      const unsigned long long announced =
          std::strtoull(length->c_str(), &end, 10);
      // A value without leading digits, or one past the range of unsigned long long, is refused
      // with 413 like an over-long body.
      if (end == length->c_str() || errno == ERANGE ||
          announced > options.max_body_bytes) {
        state->answered = true;
        return Queue(
            connection,
            Response::Error(413, "the request's body is longer than " +
                                     std::to_string(options.max_body_bytes) +
                                     " bytes"),
            server);
      }
      // The announced length is reserved up front so that concurrent uploads cannot together
      // exceed max_spool_bytes. A refusal is answered 503 with Retry-After, before any of the body
      // is read.
      if (!options.spool_folder.empty() && options.max_spool_bytes > 0) {
        if (!server->ReserveSpool(announced)) {
          state->answered = true;
          Response busy = Response::Error(
              503, "too many documents are being received; try again");
          busy.headers.emplace_back("Retry-After", "1");
          return Queue(connection, std::move(busy), server);
        }
        state->spool_reserved = announced;
      }
    }
    const std::string type =
        ToLower(request.Header("content-type").value_or(""));
    // 19 is the length of "multipart/form-data"; comparing only that prefix lets parameters such
    // as the boundary follow it.
    if (!options.spool_folder.empty() &&
        type.compare(0, 19, "multipart/form-data") == 0) {
      state->folder = options.spool_folder;
      state->form =
          MHD_create_post_processor(connection, 64 * 1024, OnFormData, state);
      if (state->form == nullptr) {
        state->answered = true;
        return Queue(connection,
                     Response::Error(400, "the form's boundary is missing"),
                     server);
      }
    }
    return MHD_YES;
  }
  if (*upload_data_size > 0) {
    const size_t n = *upload_data_size;
    *upload_data_size = 0;
    if (state->answered) return MHD_YES;
    const uint64_t limit = server->options().max_body_bytes;
    Request& request = state->request;
    // In memory, what was received so far is the body string; when spooled it is body_size, which
    // for a form counts the whole body and not only the parts.
    const uint64_t had = server->options().spool_folder.empty()
                             ? request.body.size()
                             : request.body_size;
    // The subtraction cannot wrap. With limit 100 and 90 bytes held, a 20-byte piece exceeds the
    // 10 bytes of room, so the request is marked too large, and every later piece is dropped as
    // well.
    if (state->too_large || n > limit - std::min(limit, had)) {
      // libmicrohttpd answers only once the body is in: a little of what
      // comes past the limit is read and dropped, so that a body just too
      // long is still answered 413; past that the connection is closed
      // unanswered, and nothing more of the body is read.
      constexpr uint64_t kDroppedAtMost = 64 * 1024;
      state->too_large = true;
      state->dropped += n;
      // Frees what was kept, since the answer will be 413 in any case.
      request.body.clear();
      return state->dropped <= kDroppedAtMost ? MHD_YES : MHD_NO;
    }
    if (server->options().spool_folder.empty()) {
      request.body.append(upload_data, n);
      return MHD_YES;
    }
    const uint64_t have = request.body_size + n;
    // For example, with no Content-Length and nothing reserved, a 1000-byte piece reserves 1000
    // and a following 500-byte piece reserves 500 more. If a reservation is refused, the
    // connection is closed unanswered.
    if (server->options().max_spool_bytes > 0 && have > state->spool_reserved) {
      // A body of no announced length takes its room as it comes.
      if (!server->ReserveSpool(have - state->spool_reserved)) return MHD_NO;
      state->spool_reserved = have;
    }
    if (state->form != nullptr) {
      // The whole body counts against the limits; its parts go to files.
      request.body_size += n;
      // The parser is fed only while no error is recorded. When it fails without OnFormData giving
      // a reason, the generic message is stored.
      if (state->spool_error.empty() && state->form_error.empty() &&
          MHD_post_process(state->form, upload_data, n) != MHD_YES &&
          state->spool_error.empty() && state->form_error.empty()) {
        state->form_error = "the form is malformed";
      }
    } else if (state->spool_error.empty()) {
      Spool(*state, server->options().spool_folder, upload_data, n);
    }
    return MHD_YES;
  }
  // This is the final call. The errors are checked in a fixed order: 507 for a body that could not
  // be kept, then 413, then 400 for a bad form; only a clean request reaches the handler.
  if (state->answered) return MHD_YES;
  state->answered = true;
  if (!state->spool_error.empty()) {
    return Queue(connection,
                 Response::Error(507, "cannot keep the request's body: " +
                                          state->spool_error),
                 server);
  }
  if (state->too_large) {
    return Queue(connection,
                 Response::Error(
                     413, "the request's body is longer than " +
                              std::to_string(server->options().max_body_bytes) +
                              " bytes"),
                 server);
  }
  if (!state->form_error.empty()) {
    return Queue(connection, Response::Error(400, state->form_error), server);
  }
  // For a form this is the last part's file; for a plain spooled body it is the body's file.
  if (state->spool_fd >= 0) {
    // The handler reads the file by its path, from its start.
    ::close(state->spool_fd);
    state->spool_fd = -1;
  }
  return Queue(connection, server->Answer(*state), server);
}

// Clearing con_cls first means the Connection cannot be reached again; it is null when OnAccess
// never created one.
void OnCompleted(void* cls, MHD_Connection*, void** con_cls,
                 MHD_RequestTerminationCode) {
  auto* state = static_cast<Server::Connection*>(*con_cls);
  *con_cls = nullptr;
  if (state == nullptr) return;
  static_cast<Server*>(cls)->OnRequestEnded(state);
}

// libmicrohttpd's own messages (a peer that went away, a timeout) are the
// peers' doing and not worth a line each.
void IgnoreLog(void*, const char*, va_list) {}

}  // namespace

// Exact, case-sensitive match, so `name` must be in lower case; with duplicate headers the first
// one wins.
std::optional<std::string> Request::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (header.first == name) return header.second;
  }
  return std::nullopt;
}

std::optional<std::string> Request::Query(const std::string& name) const {
  for (const auto& arg : query) {
    if (arg.first == name) return arg.second;
  }
  return std::nullopt;
}

// Gathers every value for a repeated argument; for example, "?id=1&id=2" gives {"1", "2"}.
std::vector<std::string> Request::QueryAll(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& arg : query) {
    if (arg.first == name) values.push_back(arg.second);
  }
  return values;
}

ResponseFile::~ResponseFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The message goes through QuoteJson. For status 404 the body ends with ", \"status\": 404}" and a
// newline.
Response Response::Error(int status, const std::string& message) {
  Response response;
  response.status = status;
  response.content_type = "application/json";
  response.body = "{\"error\": " + QuoteJson(message) +
                  ", \"status\": " + std::to_string(status) + "}\n";
  return response;
}

Response Response::Json(std::string json) {
  return Bytes("application/json", std::move(json));
}

Response Response::Bytes(std::string content_type, std::string bytes) {
  Response response;
  response.content_type = std::move(content_type);
  response.body = std::move(bytes);
  return response;
}

Server::Server(const ServerOptions& options, Handler handler)
    : options_(options),
      handler_(std::move(handler)),
      last_activity_(std::chrono::steady_clock::now()) {}

// The address must be a numeric IPv4 or IPv6 address; it is tried as IPv4 first. On failure
// `error` says why and nullptr is returned.
std::unique_ptr<Server> Server::Start(const ServerOptions& options,
                                      Handler handler, std::string* error) {
  sockaddr_storage storage{};
  bool v6 = false;
  auto* v4_address = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6_address = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, options.address.c_str(), &v4_address->sin_addr) ==
      1) {
    v4_address->sin_family = AF_INET;
    v4_address->sin_port = htons(options.port);
  } else if (::inet_pton(AF_INET6, options.address.c_str(),
                         &v6_address->sin6_addr) == 1) {
    v6 = true;
    v6_address->sin6_family = AF_INET6;
    v6_address->sin6_port = htons(options.port);
  } else {
    *error = "'" + options.address + "' is not a numeric IP address";
    return nullptr;
  }
  std::unique_ptr<Server> server(new Server(options, std::move(handler)));
  // The per-connection memory limit is twice the header limit plus 4096, but never below 32 KiB.
  // For example, 8192 gives 20480, raised to 32768, while 32768 gives 69632.
  const size_t memory =
      std::max<size_t>(2 * options.max_header_bytes + 4096, 32 * 1024);
  // MHD_USE_ITC lets StopAccepting close the listening socket of a
  // running server.
  const unsigned flags = MHD_USE_THREAD_PER_CONNECTION |
                         MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL |
                         MHD_USE_ITC |
                         (v6 ? static_cast<unsigned>(MHD_USE_IPv6) : 0u);
  // With one thread per connection, OnAccess, the handler and every stream Read for a connection
  // run on that connection's own thread.
  server->daemon_ = MHD_start_daemon(
      flags, options.port, nullptr, nullptr, OnAccess, server.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&storage),
      MHD_OPTION_CONNECTION_LIMIT, options.max_connections,
      MHD_OPTION_CONNECTION_TIMEOUT, options.idle_timeout_seconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory, MHD_OPTION_NOTIFY_COMPLETED,
      OnCompleted, server.get(), MHD_OPTION_EXTERNAL_LOGGER, IgnoreLog, nullptr,
      MHD_OPTION_END);
  if (server->daemon_ == nullptr) {
    *error = "cannot listen on " + options.address + " port " +
             std::to_string(options.port) +
             " (is it in use, or not an address of this machine?)";
    return nullptr;
  }
  const MHD_DaemonInfo* info =
      MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT);
  // Reads back the port the socket actually bound, which matters when options.port asks the system
  // to choose one.
  server->port_ = info != nullptr ? info->port : options.port;
  return server;
}

Server::~Server() { Stop(); }

// An address containing ':' is IPv6 and is bracketed; for example "::1" on port 8080 gives
// "[::1]:8080".
std::string Server::authority() const {
  const bool v6 = options_.address.find(':') != std::string::npos;
  return (v6 ? "[" + options_.address + "]" : options_.address) + ":" +
         std::to_string(port_);
}

unsigned Server::ActiveRequests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return active_;
}

std::chrono::steady_clock::time_point Server::LastActivity() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_activity_;
}

// The socket that MHD_quiesce_daemon returns is the caller's to close. Connections already open
// carry on; nothing is done once Stop has begun.
void Server::StopAccepting() {
  std::lock_guard<std::mutex> lock(mu_);
  if (daemon_ == nullptr || stopping_) return;
  const MHD_socket listening = MHD_quiesce_daemon(daemon_);
  if (listening != MHD_INVALID_SOCKET) ::close(listening);
}

// Streams are closed before the daemon stops, so a connection thread waiting in Read gets kEnd and
// can finish. A second call, such as the one from the destructor, returns at once.
void Server::Stop() {
  std::vector<std::weak_ptr<ResponseStream>> streams;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_ && daemon_ == nullptr) return;
    stopping_ = true;
    streams.swap(streams_);
  }
  for (const auto& weak : streams) {
    if (const std::shared_ptr<ResponseStream> stream = weak.lock()) {
      stream->Close();
    }
  }
  if (daemon_ != nullptr) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }
}

void Server::Touch() {
  std::lock_guard<std::mutex> lock(mu_);
  ++active_;
  last_activity_ = std::chrono::steady_clock::now();
}

// The room left is max_spool_bytes minus what is spooled, clamped at 0. With a maximum of 100 and
// 70 already reserved, 30 fits but 40 is refused and nothing is added.
bool Server::ReserveSpool(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  if (bytes >
      options_.max_spool_bytes - std::min(options_.max_spool_bytes, spooled_)) {
    return false;
  }
  spooled_ += bytes;
  return true;
}

// Clamped, so releasing more than is held leaves 0 rather than wrapping.
void Server::ReleaseSpool(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  spooled_ -= std::min(spooled_, bytes);
}

// The Connection is deleted before active_ drops, so its files are already gone by the time the
// server counts it finished.
void Server::OnRequestEnded(Connection* connection) {
  ReleaseSpool(connection->spool_reserved);
  delete connection;
  std::lock_guard<std::mutex> lock(mu_);
  --active_;
  last_activity_ = std::chrono::steady_clock::now();
}

// Expired entries are pruned on each call so the list does not grow with finished streams. A
// stream that arrives after Stop has begun is closed at once, so it does not outlive the server.
void Server::Track(const std::shared_ptr<ResponseStream>& stream) {
  bool stopping = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping = stopping_;
    if (!stopping) {
      streams_.erase(
          std::remove_if(streams_.begin(), streams_.end(),
                         [](const std::weak_ptr<ResponseStream>& weak) {
                           return weak.expired();
                         }),
          streams_.end());
      streams_.push_back(stream);
    }
  }
  if (stopping) stream->Close();
}

// Exceptions from the handler become 500. An error that is not JSON, or that came as a stream, is
// rewritten into Error's form with its body as the message.
Response Server::Answer(Connection& connection) {
  try {
    Response response = handler_(connection.request);
    if (response.status < 200 || response.status > 299) {
      // An error's body is always the one-line JSON form.
      if (response.content_type != "application/json" || response.stream) {
        response = Response::Error(response.status, response.body);
      }
    }
    return response;
  } catch (const std::exception& e) {
    return Response::Error(500, std::string("internal error: ") + e.what());
  } catch (...) {
    return Response::Error(500, "internal error");
  }
}

// The Host header must equal the server's authority, compared without regard to case; a request
// without one fails.
bool HostNamesServer(const Request& request, const Server& server) {
  const std::optional<std::string> host = request.Header("host");
  return host && ToLower(*host) == ToLower(server.authority());
}

// Every byte is examined whatever the position of the first difference, so the time taken depends
// only on the length.
bool SecretsEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return differ == 0;
}

}  // namespace http
}  // namespace wmtool
