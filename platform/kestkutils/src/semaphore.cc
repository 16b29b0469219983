/*
 * Implements a counting semaphore with two ways to wait. A thread that has registered a WaitPump
 * lets the pump dispatch, with one check that tries to take a count and one that tells when the
 * deadline has passed. Any other thread blocks on the condition variable. Signal adds a count and
 * wakes both kinds of waiter.
 */
#include "kplat/semaphore.h"

#include <atomic>
#include <chrono>

namespace kplat {
namespace {
thread_local WaitPump* tls_pump = nullptr;

WaitKey NextWaitKey() {
  // Keys start at 1 and are unique in the process; each semaphore hands its key to the pump.
  static std::atomic<WaitKey> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

WaitPump::~WaitPump() = default;

void SetThreadWaitPump(WaitPump* pump) { tls_pump = pump; }
WaitPump* GetThreadWaitPump() { return tls_pump; }

Semaphore::Semaphore(int initial_count)
    : key_(NextWaitKey()), count_(initial_count) {}

bool Semaphore::TryWait() {
  std::lock_guard<std::mutex> lock(mu_);
  if (count_ <= 0) return false;
  --count_;
  return true;
}

bool Semaphore::Wait(unsigned timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // A timeout of 0 means wait with no limit.
  const bool limited = timeout_ms != 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms);

  WaitPump* pump = GetThreadWaitPump();
  if (pump != nullptr) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (count_ > 0) {
        --count_;
        return true;
      }
      // Recorded so that Signal can wake the pump to check the count again.
      waiting_pump_ = pump;
    }
    bool taken = false;
    pump->DispatchUntil(
        [&] {
          taken = TryWait();
          return taken;
        },
        [&] { return limited && Clock::now() >= deadline; }, key_);
    std::lock_guard<std::mutex> lock(mu_);
    waiting_pump_ = nullptr;
    return taken;
  }

  std::unique_lock<std::mutex> lock(mu_);
  if (limited) {
    if (!cv_.wait_until(lock, deadline, [&] { return count_ > 0; }))
      return false;
  } else {
    cv_.wait(lock, [&] { return count_ > 0; });
  }
  --count_;
  return true;
}

void Semaphore::Signal() {
  std::lock_guard<std::mutex> lock(mu_);
  ++count_;
  cv_.notify_one();
  if (waiting_pump_ != nullptr) waiting_pump_->Wake();
}

}  // namespace kplat
