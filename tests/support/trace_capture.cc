/*
 * Swaps in a sink that appends each trace record to a locked list and raises the trace level to
 * info while the object lives. The destructor puts back the level and sink saved here, so captures
 * nest and later code sees the old setup.
 */
#include "support/trace_capture.h"

namespace testsupport {

TraceCapture::TraceCapture() : previous_level_(kplat::GetTraceLevel()) {
  previous_sink_ = kplat::SetTraceSink([this](const kplat::TraceRecord& r) {
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back(r);
  });
  kplat::SetTraceLevel(kplat::kTraceInfo);
}

TraceCapture::~TraceCapture() {
  kplat::SetTraceLevel(previous_level_);
  kplat::SetTraceSink(previous_sink_);
}

std::vector<kplat::TraceRecord> TraceCapture::Records() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy made under the lock, so a test can read it while other threads still record.
  return records_;
}

std::vector<std::string> TraceCapture::Messages() const {
  std::vector<std::string> out;
  for (const kplat::TraceRecord& r : Records()) out.push_back(r.message);
  return out;
}

}  // namespace testsupport
