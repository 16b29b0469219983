/*
 * Gathers request counts by status, a latency histogram and byte totals under one mutex, and
 * writes them in the Prometheus text exposition format. Gauges come from the caller at each scrape
 * rather than being stored. Count runs once per answered request. Exposition reads everything
 * under the same lock, so a scrape never sees a request in the total but missing from its buckets.
 */
#include "tools/watermark/serve_stamp/service_metrics.h"

#include "tools/watermark/json/json.h"

namespace wmtool {
namespace {

// Writes the HELP and TYPE lines that precede a metric's samples.
void Metric(std::string* out, const char* name, const char* type,
            const char* help) {
  *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name +
          " " + type + "\n";
}

}  // namespace

void ServiceMetrics::Count(int status, double seconds, uint64_t bytes_in,
                           uint64_t bytes_out) {
  std::lock_guard<std::mutex> lock(mu_);
  ++by_status_[status];
  // Buckets are cumulative, as the format's "le" requires. A 0.3 s request counts in the seven
  // buckets from 0.5 to 60. A request over 60 s appears only in +Inf, which is count_.
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++buckets_[i];
  }
  ++count_;
  seconds_ += seconds;
  bytes_in_ += bytes_in;
  bytes_out_ += bytes_out;
}

std::string ServiceMetrics::Exposition(const Gauges& gauges) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::string out;
  Metric(&out, "watermark_stamp_requests_total", "counter",
         "Requests answered, by HTTP status.");
  // std::map iterates in ascending status order, so the lines come out in the same order on every
  // scrape.
  for (const auto& status : by_status_) {
    out += "watermark_stamp_requests_total{status=\"" +
           std::to_string(status.first) + "\"} " +
           std::to_string(status.second) + "\n";
  }
  Metric(&out, "watermark_stamp_request_duration_seconds", "histogram",
         "Time from a request's headers to its answer.");
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    out += "watermark_stamp_request_duration_seconds_bucket{le=\"" +
           FormatNumber(kBuckets[i]) + "\"} " + std::to_string(buckets_[i]) +
           "\n";
  }
  // Every request falls within +Inf, so that bucket is the total count.
  out += "watermark_stamp_request_duration_seconds_bucket{le=\"+Inf\"} " +
         std::to_string(count_) + "\n";
  out += "watermark_stamp_request_duration_seconds_sum " +
         FormatNumber(seconds_) + "\n";
  out += "watermark_stamp_request_duration_seconds_count " +
         std::to_string(count_) + "\n";
  Metric(&out, "watermark_stamp_received_bytes_total", "counter",
         "Bytes of the documents received.");
  out += "watermark_stamp_received_bytes_total " + std::to_string(bytes_in_) +
         "\n";
  Metric(&out, "watermark_stamp_sent_bytes_total", "counter",
         "Bytes of the stamped documents sent.");
  out +=
      "watermark_stamp_sent_bytes_total " + std::to_string(bytes_out_) + "\n";
  // The gauges are the caller's values at this scrape; nothing here keeps them between calls.
  Metric(&out, "watermark_stamp_workers", "gauge", "Worker processes.");
  out += "watermark_stamp_workers " + std::to_string(gauges.workers) + "\n";
  Metric(&out, "watermark_stamp_workers_busy", "gauge",
         "Workers stamping a document now.");
  out += "watermark_stamp_workers_busy " + std::to_string(gauges.workers_busy) +
         "\n";
  Metric(&out, "watermark_stamp_queued_requests", "gauge",
         "Requests waiting for a free worker.");
  out +=
      "watermark_stamp_queued_requests " + std::to_string(gauges.queued) + "\n";
  Metric(&out, "watermark_stamp_definitions_loaded", "gauge",
         "Definitions read and in use.");
  out += "watermark_stamp_definitions_loaded " +
         std::to_string(gauges.definitions_loaded) + "\n";
  return out;
}

}  // namespace wmtool
