/*
 * Answers the stamping service's HTTP requests: Handle gives each request an id, lets Route pick
 * the answer, then records metrics and logs one line of sizes and timing. Route serves /health,
 * /metrics (behind the bearer token) and POST /stamp/NAME, checking path, then method, then token.
 * Stamp resolves the definition, takes the document from the raw body or a multipart part, and
 * checks its type and the reader's variables. It then hands a job of named fields to the worker
 * pool, which writes the result into the spool folder. The stamped file is opened and unlinked at
 * once, and the answer streams it from that descriptor.
 */
#include "tools/watermark/serve_stamp/stamp_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <utility>

#include "tools/watermark/http/http_server.h"
#include "tools/watermark/json/json.h"
#include "tools/watermark/serve_stamp/reader_variables.h"
#include "tools/watermark/serve_stamp/stamp_worker.h"
#include "tools/watermark/session/viewer_host.h"

namespace wmtool {
namespace {

constexpr char kStampRoute[] = "/stamp/";
constexpr char kFormType[] = "multipart/form-data";
// The JSON of a form's variables is small.
constexpr uint64_t kMaxVariablesBytes = 64 * 1024;

// Returns the first part with that name, so a duplicate part is ignored; null when there is none.
const http::FormPart* PartNamed(const http::Request& request,
                                const std::string& name) {
  for (const http::FormPart& part : request.form) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

std::string RandomPrefix() {
  std::random_device device;
  char text[16];
  // A 32-bit value printed as exactly eight hex digits fits the 16-byte buffer with room to spare;
  // it keeps this instance's request ids apart from another instance's.
  std::snprintf(text, sizeof text, "%08x", device());
  return text;
}

// `text` fit for one line of a log: at most 80 printable ASCII bytes.
std::string Loggable(const std::string& text) {
  std::string out;
  // Space, control and non-ASCII bytes all become '?', so a path "/a b" logs as "/a?b" and one
  // line of the log cannot be split or spoofed.
  for (const char c : text.substr(0, 80)) {
    out += (c >= 0x21 && c < 0x7f) ? c : '?';
  }
  return out;
}

// The media type of a Content-Type header, without its parameters, in
// lower case.
std::string MediaType(const std::string& header) {
  // Only trailing blanks are trimmed and the comparison is made case-free, e.g. "Image/PNG ; q=1"
  // gives "image/png".
  std::string type = header.substr(0, header.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
    type.pop_back();
  }
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

// The file of `path` opened as an answer's body, and removed (it stays
// readable through the descriptor). Null when it cannot be opened.
std::shared_ptr<http::ResponseFile> TakeFile(const std::string& path) {
  // The unlink comes before the result is checked, so the spooled output is removed whether or not
  // it could be opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ::unlink(path.c_str());
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<http::ResponseFile>(
      fd, static_cast<uint64_t>(st.st_size));
}

}  // namespace

StampService::StampService(DefinitionStore& definitions, WorkerPool& pool,
                           StampServiceSettings settings,
                           std::function<void(const std::string&)> log)
    : definitions_(definitions),
      pool_(pool),
      settings_(std::move(settings)),
      log_(std::move(log)),
      id_prefix_(RandomPrefix()) {}

bool StampService::Authorized(const http::Request& request) const {
  // An empty configured token turns authorization off for every route.
  if (settings_.token.empty()) return true;
  const std::optional<std::string> header = request.Header("authorization");
  const std::string scheme = "Bearer ";
  if (!header || header->compare(0, scheme.size(), scheme) != 0) return false;
  // The token after "Bearer " is compared through http::SecretsEqual rather than ==; the scheme
  // itself must match case and spacing exactly.
  return http::SecretsEqual(header->substr(scheme.size()), settings_.token);
}

http::Response StampService::Handle(const http::Request& request) {
  const auto start = std::chrono::steady_clock::now();
  // next_id_ is atomic, so concurrent calls get distinct ids such as "1a2b3c4d-7".
  const std::string id = id_prefix_ + "-" + std::to_string(next_id_++);
  http::Response response = Route(request, id);
  response.headers.emplace_back("X-Request-Id", id);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  // A body spooled to disk has body_path set and its length in body_size; otherwise the in-memory
  // body's size counts.
  const uint64_t bytes_in =
      request.body_path.empty() ? request.body.size() : request.body_size;
  const uint64_t bytes_out =
      response.file ? response.file->size() : response.body.size();
  metrics_.Count(response.status, seconds, bytes_in, bytes_out);
  char line[256];
  std::snprintf(line, sizeof line,
                "request %s %s %s status %d in %llu out %llu %.1f ms",
                id.c_str(), Loggable(request.method).c_str(),
                Loggable(request.path).c_str(), response.status,
                static_cast<unsigned long long>(bytes_in),
                static_cast<unsigned long long>(bytes_out), seconds * 1000);
  // The line holds only the id, method, path, status, sizes and time, never the body, query or
  // token.
  log_(line);
  return response;
}

http::Response StampService::Route(const http::Request& request,
                                   const std::string& id) {
  const std::string& path = request.path;
  // HEAD is accepted wherever GET is.
  const bool get = request.method == "GET" || request.method == "HEAD";
  if (path == "/health" || path == "/metrics") {
    if (!get) {
      http::Response response = http::Response::Error(405, "use GET");
      response.headers.emplace_back("Allow", "GET, HEAD");
      return response;
    }
    // /health needs no token, so a probe can check readiness; it answers 503 until at least one
    // definition is loaded.
    if (path == "/health") {
      const size_t loaded = definitions_.Loaded();
      if (loaded == 0) {
        return http::Response::Error(503, "no definition is loaded");
      }
      return http::Response::Json("{\"status\": \"ready\", \"definitions\": " +
                                  std::to_string(loaded) + "}\n");
    }
    if (!Authorized(request)) {
      http::Response response =
          http::Response::Error(401, "a valid bearer token is required");
      response.headers.emplace_back("WWW-Authenticate", "Bearer");
      return response;
    }
    ServiceMetrics::Gauges gauges;
    gauges.workers = pool_.size();
    gauges.workers_busy = pool_.Busy();
    gauges.queued = pool_.Waiting();
    gauges.definitions_loaded = definitions_.Loaded();
    return http::Response::Bytes("text/plain; version=0.0.4; charset=utf-8",
                                 metrics_.Exposition(gauges));
  }
  const std::string route = kStampRoute;
  // The path is checked before the method and the token, so an unknown path gets 404 even without
  // a token, and a GET on /stamp/x gets 405 before any 401.
  if (path.compare(0, route.size(), route) != 0) {
    return http::Response::Error(404, "no such path");
  }
  if (request.method != "POST") {
    http::Response response = http::Response::Error(405, "use POST");
    response.headers.emplace_back("Allow", "POST");
    return response;
  }
  if (!Authorized(request)) {
    http::Response response =
        http::Response::Error(401, "a valid bearer token is required");
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
    return response;
  }
  // The name is whatever follows "/stamp/", e.g. "/stamp/memo" gives "memo".
  return Stamp(request, path.substr(route.size()), id);
}

http::Response StampService::Stamp(const http::Request& request,
                                   const std::string& name,
                                   const std::string& id) {
  // The name is checked before it comes near a path: a definition's name,
  // never a path, "..", or URL (the server has decoded the percent signs).
  if (!DefinitionStore::IsName(name)) {
    return http::Response::Error(404, "no such definition");
  }
  const DefinitionStore::Found found = definitions_.Find(name);
  if (!found.copy) {
    // The store reports a missing definition with an empty reason and an unusable one with a
    // reason, which maps to 404 versus 503.
    if (found.reason.empty()) {
      return http::Response::Error(404, "no definition named '" + name + "'");
    }
    return http::Response::Error(
        503, "the definition '" + name + "' cannot be used: " + found.reason);
  }
  std::string type = MediaType(request.Header("content-type").value_or(""));
  std::string document = request.body_path;
  uint64_t document_size = request.body_size;
  std::vector<std::pair<std::string, std::string>> arguments = request.query;
  std::string error;
  // For a form, the request's own Content-Type says nothing of the document; the type, file and
  // size are taken from the part named "document" instead.
  if (type == kFormType) {
    // A form: the document in the part "document" (of its own type), the
    // reader's variables in the part "variables" (JSON) besides the query.
    const http::FormPart* part = PartNamed(request, "document");
    if (part == nullptr) {
      return http::Response::Error(400, "the form has no part 'document'");
    }
    type = MediaType(part->content_type);
    document = part->path;
    document_size = part->size;
    if (const http::FormPart* json = PartNamed(request, "variables")) {
      std::string text;
      // The variables part is read with a 64 KiB limit, and its JSON is parsed into the same
      // argument list that already holds the query pairs.
      if (!ReadLocalFile(json->path, kMaxVariablesBytes, &text, &error) ||
          !ReaderArgumentsOfJson(text, &arguments, &error)) {
        return http::Response::Error(400, "the part 'variables': " + error);
      }
    }
  }
  bool known = false;
  // Exact match against the lower-cased media type, so "image/jpg" is refused with 415.
  for (const char* stamp_type : kStampTypes) {
    known = known || type == stamp_type;
  }
  if (!known) {
    return http::Response::Error(
        415,
        "the document must be application/pdf, image/png or image/jpeg "
        "(the body, or the part 'document' of a multipart/form-data body)");
  }
  // A body held only in memory has no body_path and counts as no document here, as does a
  // zero-length file.
  if (document.empty() || document_size == 0) {
    return http::Response::Error(400, "the request has no document");
  }
  ReaderVariables variables;
  if (!ReaderVariablesOf(arguments, &variables, &error)) {
    return http::Response::Error(400, error);
  }
  // Unique per request because the id is, so concurrent jobs never share an output file.
  const std::string output = settings_.spool_folder + "/stamped-" + id;
  WorkerFields job = {
      {kJobDefinition, found.copy->path()},
      {kJobBaseFolder, found.copy->base_folder()},
      {kJobName, name},
      {kJobInput, document},
      {kJobType, type},
      {kJobOutput, output},
  };
  for (const auto& variable : variables) {
    job.emplace_back(kJobOptionPrefix + variable.first, variable.second);
  }
  const JobOutcome outcome = pool_.Run(job);
  // Anything short of a reply may leave a partial output behind, so it is removed first.
  if (outcome.end != JobEnd::kReplied) {
    ::unlink(output.c_str());
    // kBusy is the queue being full or the wait timing out; the client is told when to retry.
    if (outcome.end == JobEnd::kBusy) {
      http::Response response = http::Response::Error(503, outcome.reason);
      response.headers.emplace_back(
          "Retry-After", std::to_string(settings_.retry_after_seconds));
      return response;
    }
    return http::Response::Error(
        500, "the document could not be stamped: " + outcome.reason);
  }
  const std::string status = FieldOf(outcome.reply, kReplyStatus).value_or("");
  const std::string message =
      FieldOf(outcome.reply, kReplyMessage).value_or("");
  if (status != kStatusDone) {
    ::unlink(output.c_str());
    // Refused means the requester's document or variables, hence 422; any other status is the
    // service's own failure, hence 500.
    return http::Response::Error(status == kStatusRefused ? 422 : 500, message);
  }
  http::Response response;
  response.content_type = type;
  // TakeFile has already unlinked the spool file, so nothing remains on disk once the answer is
  // sent.
  response.file = TakeFile(output);
  if (!response.file) {
    return http::Response::Error(500, "the stamped document went missing");
  }
  return response;
}

}  // namespace wmtool
