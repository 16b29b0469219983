#include "kestk/base_async_event.h"

namespace kestk {

BaseAsyncEvent::BaseAsyncEvent() = default;

BaseAsyncEvent::~BaseAsyncEvent() = default;

bool BaseAsyncEvent::Cancel() {
  int expected = kPending;
  return state_.compare_exchange_strong(expected, kCancelled,
                                        std::memory_order_acq_rel);
}

bool BaseAsyncEvent::IsPending() const {
  return state_.load(std::memory_order_acquire) == kPending;
}

bool BaseAsyncEvent::IsCompleted() const {
  return state_.load(std::memory_order_acquire) == kCompleted;
}

bool BaseAsyncEvent::IsCancelled() const {
  return state_.load(std::memory_order_acquire) == kCancelled;
}

BaseAsyncEvent::EventStatus BaseAsyncEvent::GetStatus() const {
  if (!IsCompleted()) return kFailure;
  return static_cast<EventStatus>(status_.load(std::memory_order_relaxed));
}

bool BaseAsyncEvent::Complete(EventStatus status) {
  // Pending -> completing -> completed: whoever sees the completed state
  // also sees the status, and a cancel cannot slip in between.
  int expected = kPending;
  if (!state_.compare_exchange_strong(expected, kCompleting,
                                      std::memory_order_acq_rel)) {
    return false;
  }
  status_.store(status, std::memory_order_relaxed);
  state_.store(kCompleted, std::memory_order_release);
  OnComplete(status);
  return true;
}

void BaseAsyncEvent::ReportProgress(uint64_t done, uint64_t total) {
  if (IsPending()) OnProgress(done, total);
}

void BaseAsyncEvent::ReportStatus(const kcore::Symbol& text) {
  if (IsPending()) OnStatus(text);
}

kcore::Symbol BaseAsyncEvent::GetObjectClass() const {
  return kcore::Symbol("BaseAsyncEvent");
}

bool BaseAsyncEvent::IsManagementFinished() const { return !IsPending(); }

void BaseAsyncEvent::OnManagerShutdown() { Cancel(); }

void BaseAsyncEvent::OnProgress(uint64_t /*done*/, uint64_t /*total*/) {}

void BaseAsyncEvent::OnComplete(EventStatus /*status*/) {}

void BaseAsyncEvent::OnStatus(const kcore::Symbol& /*text*/) {}

}  // namespace kestk
