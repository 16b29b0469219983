#ifndef KPLAT_SEMAPHORE_H_
#define KPLAT_SEMAPHORE_H_

#include <condition_variable>
#include <functional>
#include <mutex>

namespace kplat {

// Keeps a thread's event loop running while that thread waits. The viewer
// thread installs one (the world's event queue), so that a wait on it still
// dispatches the events that will end the wait.
class WaitPump {
 public:
  virtual ~WaitPump();
  // Dispatches pending events, blocking for new ones, until `done()` is
  // true or `deadline_reached()` is true; `done` is checked after every
  // event and after every `Wake`.
  virtual void DispatchUntil(const std::function<bool()>& done,
                             const std::function<bool()>& deadline_reached) = 0;
  // Makes a `DispatchUntil` on another thread check `done` again. A wake
  // that arrives before that call blocks must not be lost.
  virtual void Wake() = 0;
};

// Installs `pump` for the calling thread (null removes it). The pump must
// outlive its installation.
void SetThreadWaitPump(WaitPump* pump);
WaitPump* GetThreadWaitPump();

// A counting semaphore. On a thread with a wait pump, `Wait` keeps the
// pump dispatching until it is signalled, so a viewer thread that waits
// for an event completed on itself cannot deadlock.
class Semaphore {
 public:
  explicit Semaphore(int initial_count = 0);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Takes one count, waiting until one is available. `timeout_ms` 0 waits
  // without limit; otherwise the wait ends after that many milliseconds.
  // Returns true when a count was taken, false on timeout.
  bool Wait(unsigned timeout_ms = 0);
  // Takes one count if one is available now.
  bool TryWait();
  // Adds one count and wakes one waiter.
  void Signal();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_;
  WaitPump* waiting_pump_ = nullptr;  // set while a pump-driven Wait runs
};

}  // namespace kplat

#endif  // KPLAT_SEMAPHORE_H_
