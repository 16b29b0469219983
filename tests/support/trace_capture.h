#ifndef TESTS_SUPPORT_TRACE_CAPTURE_H_
#define TESTS_SUPPORT_TRACE_CAPTURE_H_

#include <mutex>
#include <string>
#include <vector>

#include "kplat/kest_tracer.h"

namespace testsupport {

// Collects every trace record while it lives (all types pass), and puts the
// previous sink and level back when it ends.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<kplat::TraceRecord> Records() const;
  // The messages, in order.
  std::vector<std::string> Messages() const;

 private:
  mutable std::mutex mu_;
  std::vector<kplat::TraceRecord> records_;
  kplat::TraceSink previous_sink_;
  int previous_level_;
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_TRACE_CAPTURE_H_
