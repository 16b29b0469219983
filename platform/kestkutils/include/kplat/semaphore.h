#ifndef KPLAT_SEMAPHORE_H_
#define KPLAT_SEMAPHORE_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kplat {

// Identifies the work that may end one semaphore's wait (see
// Semaphore::GetWaitKey). 0 names no wait.
using WaitKey = uint64_t;

// Lets a thread that runs an event loop wait without deadlocking on a
// completion that its own loop delivers. The viewer thread installs one
// (the world's event queue).
//
// A pump wait runs only the work that was queued for its key, in the order
// it was queued; everything else stays queued, in order, until the wait
// returns. So nothing that the waiting call uses can be changed or freed
// by unrelated queued work (a watermark change, a redraw, another load)
// while it waits.
class WaitPump {
 public:
  virtual ~WaitPump();
  // Runs the pending work queued for `key`, blocking for more, until
  // `done()` is true or `deadline_reached()` is true; `done` is checked
  // first, after every piece of work and after every `Wake`. Work queued
  // without that key is left alone.
  virtual void DispatchUntil(const std::function<bool()>& done,
                             const std::function<bool()>& deadline_reached,
                             WaitKey key) = 0;
  // Makes a `DispatchUntil` on another thread check `done` again. A wake
  // that arrives before that call blocks must not be lost.
  virtual void Wake() = 0;
};

// Installs `pump` for the calling thread (null removes it). The pump must
// outlive its installation.
void SetThreadWaitPump(WaitPump* pump);
WaitPump* GetThreadWaitPump();

// A counting semaphore.
//
// On a thread with a wait pump (the viewer thread), `Wait` runs, of all the
// work queued on that thread, only what was queued under this semaphore's
// `GetWaitKey()`: the completion of an event that signals this semaphore
// (kestk::BaseAsyncEvent::SetWaitingSemaphore). Everything else stays
// queued until the wait returns. A viewer thread that waits for an event
// completed on itself therefore cannot deadlock, and nothing else runs
// inside the waiting call: the caller needs to hold nothing more than it
// uses itself. Without a pump (any other thread), `Wait` only blocks.
class Semaphore {
 public:
  explicit Semaphore(int initial_count = 0);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Takes one count, waiting until one is available. `timeout_ms` 0 waits
  // without limit; otherwise the wait ends after that many milliseconds.
  // Returns true when a count was taken, false on timeout. On a thread with
  // a wait pump it runs only the work queued for `GetWaitKey()` meanwhile.
  bool Wait(unsigned timeout_ms = 0);
  // Takes one count if one is available now.
  bool TryWait();
  // Adds one count and wakes one waiter.
  void Signal();

  // The key under which work that signals this semaphore is queued on a
  // waiting viewer thread. Unique to this semaphore for the life of the
  // process (never reused, unlike an address), and never 0.
  WaitKey GetWaitKey() const { return key_; }

 private:
  const WaitKey key_;
  std::mutex mu_;
  std::condition_variable cv_;
  int count_;
  WaitPump* waiting_pump_ = nullptr;  // set while a pump-driven Wait runs
};

}  // namespace kplat

#endif  // KPLAT_SEMAPHORE_H_
