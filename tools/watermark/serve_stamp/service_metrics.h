#ifndef TOOLS_WATERMARK_SERVE_STAMP_SERVICE_METRICS_H_
#define TOOLS_WATERMARK_SERVE_STAMP_SERVICE_METRICS_H_

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace wmtool {

// What the stamping service counts, shown in the Prometheus text
// exposition format. Safe to use from any thread.
class ServiceMetrics {
 public:
  // One request answered with `status` after `seconds`, with the bytes
  // of its body and of its answer.
  void Count(int status, double seconds, uint64_t bytes_in, uint64_t bytes_out);

  // What the gauges show now.
  struct Gauges {
    unsigned workers = 0;
    unsigned workers_busy = 0;
    unsigned queued = 0;
    size_t definitions_loaded = 0;
  };
  // Every metric as the exposition format writes it, with `gauges`.
  std::string Exposition(const Gauges& gauges) const;

  // The upper bounds of the latency histogram's buckets, in seconds.
  static constexpr std::array<double, 12> kBuckets = {
      0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};

 private:
  mutable std::mutex mu_;
  std::map<int, uint64_t> by_status_;                // guarded by mu_
  std::array<uint64_t, kBuckets.size()> buckets_{};  // guarded by mu_
  uint64_t count_ = 0;                               // guarded by mu_
  double seconds_ = 0;                               // guarded by mu_
  uint64_t bytes_in_ = 0;                            // guarded by mu_
  uint64_t bytes_out_ = 0;                           // guarded by mu_
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_STAMP_SERVICE_METRICS_H_
