#ifndef TOOLS_WATERMARK_SERVE_STAMP_STAMP_SERVICE_H_
#define TOOLS_WATERMARK_SERVE_STAMP_STAMP_SERVICE_H_

#include <atomic>
#include <functional>
#include <string>

#include "tools/watermark/http/http_message.h"
#include "tools/watermark/serve_stamp/definition_store.h"
#include "tools/watermark/serve_stamp/service_metrics.h"
#include "tools/watermark/serve_stamp/worker_pool.h"

namespace wmtool {

struct StampServiceSettings {
  // The bearer token every request but /health must carry; empty: none.
  std::string token;
  // A folder of the service's own for the stamped documents (the server
  // spools the bodies there too).
  std::string spool_folder;
  // Seconds a client is told to wait when every worker is busy.
  unsigned retry_after_seconds = 1;
};

// The stamping service's answers, one call per request (the HTTP server's
// handler; safe to call concurrently):
//   POST /stamp/NAME   the body (Content-Type application/pdf, image/png or
//                      image/jpeg) stamped with the definition NAME, the
//                      reader's variables from the query (reader_variables.h);
//                      or a multipart/form-data body with the document in
//                      its part "document" and the variables, a JSON
//                      object, in its part "variables" (after the query's).
//                      The answer is the stamped document, of the
//                      document's type, sent from its file.
//   GET /health        200 when definitions are loaded, else 503
//   GET /metrics       ServiceMetrics, in the Prometheus text format
// Every error is one line of JSON: 400 a malformed variable or no body,
// 401 a missing or wrong token, 404 an unknown path or definition name,
// 405 another method, 415 another type, 422 a document that cannot be
// stamped (with why), 500 a worker lost in the job (crash, time limit),
// 503 every worker busy and the queue full (with Retry-After) or a
// definition that cannot be used. Each request is logged in one line: its
// id, route, status, sizes and time, never the document, the query, the
// token or a message that may quote them.
class StampService {
 public:
  // `definitions` and `pool` must outlive the service.
  StampService(DefinitionStore& definitions, WorkerPool& pool,
               StampServiceSettings settings,
               std::function<void(const std::string& line)> log);

  http::Response Handle(const http::Request& request);

 private:
  http::Response Route(const http::Request& request, const std::string& id);
  http::Response Stamp(const http::Request& request, const std::string& name,
                       const std::string& id);
  bool Authorized(const http::Request& request) const;

  DefinitionStore& definitions_;
  WorkerPool& pool_;
  const StampServiceSettings settings_;
  const std::function<void(const std::string&)> log_;
  ServiceMetrics metrics_;
  const std::string id_prefix_;  // this instance's, random
  std::atomic<unsigned long long> next_id_{1};
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_STAMP_STAMP_SERVICE_H_
