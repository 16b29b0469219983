#ifndef KESTK_BASE_ASYNC_EVENT_H_
#define KESTK_BASE_ASYNC_EVENT_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "dom/managed_object.h"
#include "kcore/symbol.h"
#include "kplat/semaphore.h"

namespace kestk {

// An asynchronous operation's report to the one who asked for it. The
// party doing the work (the loader, the world) delivers the callbacks, in
// this order, on the viewer thread through the world's queue: any number
// of `OnStatus` and `OnProgress`, then exactly one `OnComplete` with the
// final status. A cancelled event never completes, and gets no callback
// after `Cancel` returns (on the viewer thread).
//
// An event handed to the world's `ManageObject` is kept alive until it has
// completed or was cancelled (see dom::ManagedObject).
//
// States: pending, then completed or cancelled, once. The state may be read
// and `Cancel` called on any thread; everything else belongs to the viewer
// thread.
class BaseAsyncEvent : public dom::ManagedObject {
 public:
  enum EventStatus : int {
    kSuccess = 0,
    kFailure = 1,
  };

  BaseAsyncEvent();

  // Cancels the event if it is still pending: it will never complete, and
  // work still running for it stops at its next check. Returns true when
  // this call cancelled it; false when it had completed or was cancelled
  // already. Any thread.
  bool Cancel();

  bool IsPending() const;
  bool IsCompleted() const;
  bool IsCancelled() const;

  // The status it completed with; kFailure while it has not completed.
  EventStatus GetStatus() const;

  // A one-line description of why the operation failed, for people; empty
  // after a success or before completion.
  const std::string& GetErrorText() const { return error_text_; }

  // Names the semaphore that this event's completion signals, for a caller
  // that waits for it on the viewer thread. Call it before the event is
  // handed to the party doing the work: that party posts the event's
  // callbacks under the semaphore's wait key (GetWaitKey), so a
  // kplat::Semaphore::Wait on it runs them and no other queued work. Only
  // the key is kept, never the semaphore.
  void SetWaitingSemaphore(const kplat::Semaphore& semaphore) {
    wait_key_ = semaphore.GetWaitKey();
  }
  // The key the callbacks are posted under; 0 when no semaphore was named
  // (they then run only from the viewer thread's loop).
  kplat::WaitKey GetWaitKey() const { return wait_key_; }

  // For the party doing the work, on the viewer thread.
  //
  // Completes a pending event: records `status`, then runs `OnComplete`.
  // Returns false, running nothing, when the event has completed or was
  // cancelled already.
  bool Complete(EventStatus status);
  // Records the failure description read by `GetErrorText`; set it before
  // `Complete`.
  void SetErrorText(const std::string& text) { error_text_ = text; }
  // Runs `OnProgress` / `OnStatus` while the event is pending; otherwise
  // nothing.
  void ReportProgress(uint64_t done, uint64_t total);
  void ReportStatus(const kcore::Symbol& text);

  // dom::ManagedObject: "BaseAsyncEvent"; finished once completed or
  // cancelled; a manager that goes away cancels the event when pending.
  kcore::Symbol GetObjectClass() const override;
  bool IsManagementFinished() const override;
  void OnManagerShutdown() override;

 protected:
  ~BaseAsyncEvent() override;

  // Progress of the work: `done` units out of `total` (for a download,
  // bytes; `total` is 0 while unknown). Does nothing by default.
  virtual void OnProgress(uint64_t done, uint64_t total);
  // The completion: `status` is kSuccess or kFailure. Runs once, on the
  // viewer thread, unless the event was cancelled. Does nothing by default.
  virtual void OnComplete(EventStatus status);
  // A short account of what the work is doing now, for people ("Downloading
  // http://..."). Does nothing by default.
  virtual void OnStatus(const kcore::Symbol& text);

 private:
  enum State : int { kPending, kCompleting, kCompleted, kCancelled };

  std::atomic<int> state_{kPending};
  std::atomic<int> status_{kFailure};
  std::string error_text_;  // viewer thread
  // Set before the event is handed over; read by the party doing the work.
  kplat::WaitKey wait_key_ = 0;
};

}  // namespace kestk

#endif  // KESTK_BASE_ASYNC_EVENT_H_
