#ifndef KESTK_EVENT_QUEUE_H_
#define KESTK_EVENT_QUEUE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "kplat/semaphore.h"

namespace kestk {

// The viewer thread's queue of tasks: any thread posts, the owner thread
// (the viewer thread, the one that made the queue) runs the tasks one at a
// time in the order they were posted.
//
// It is also the owner thread's `kplat::WaitPump`. A task may be posted
// under a wait key (a kplat::Semaphore's, see kplat::WaitPump): a
// `kplat::Semaphore::Wait` on the owner thread runs only the tasks posted
// under its own key, so waiting for a completion that the queue itself
// delivers cannot deadlock, while every other task stays queued, in order,
// until the wait returns.
//
// Tasks run without any lock held and may post, dispatch (nested) and
// wait. The world owns its queue (World::GetEventQueue); most users go
// through the world.
class EventQueue : public kplat::WaitPump {
 public:
  using Task = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // A queue owned by the calling thread.
  EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;
  // Destroys the tasks still pending, on the destroying thread.
  ~EventQueue() override;

  // True on the thread that owns the queue.
  bool IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

  // Appends `task`; any thread. A non-zero `key` also lets a pump wait for
  // that key run it (the task is one that ends such a wait). Returns false
  // once the queue is closed: the task is not kept and is destroyed before
  // the call returns.
  bool Post(Task task, kplat::WaitKey key = 0);

  // Runs the oldest pending task on the owner thread and returns true;
  // returns false, without waiting, when none is pending or when called on
  // another thread.
  bool DispatchOne();
  // Runs the oldest pending task posted under `key` (non-zero), as
  // DispatchOne; the tasks before it stay queued.
  bool DispatchOneFor(kplat::WaitKey key);

  // Blocks the owner thread until a task is pending, `Wake` is called, or
  // `deadline` passes. Returns true when a task is pending. Returns false at
  // once on another thread.
  bool WaitForTask(Clock::time_point deadline);

  // The number of tasks pending now.
  size_t GetPendingCount() const;

  // How deep the owner thread is inside the queue: the tasks running on its
  // stack plus the pump waits (`DispatchUntil`) in progress. 0 at the top of
  // the event loop. Owner thread only.
  int GetDepth() const { return depth_; }

  // Refuses every later `Post` and destroys the pending tasks on the calling
  // thread (the owner thread, so that what they hold dies there). Idempotent.
  void Close();

  // kplat::WaitPump, for `kplat::Semaphore::Wait` on the owner thread: runs
  // the tasks posted under `key`, and blocks for new ones, until `done()` or
  // `deadline_reached()`; no other task runs. `done` is checked first, after
  // every task and after every `Wake`; the deadline is checked at least
  // every few milliseconds. On another thread it only waits.
  void DispatchUntil(const std::function<bool()>& done,
                     const std::function<bool()>& deadline_reached,
                     kplat::WaitKey key) override;
  // Wakes a `DispatchUntil` or `WaitForTask` that is blocked; a wake that
  // comes first is kept for the next block. Any thread.
  void Wake() override;

 private:
  struct Entry {
    Task task;
    kplat::WaitKey key;
  };
  // Runs `task` on the owner thread, counting its depth.
  void Run(Task task);
  // Whether a task posted under `key` is pending; mu_ held.
  bool HasTaskForLocked(kplat::WaitKey key) const;

  const std::thread::id owner_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Entry> tasks_;  // guarded by mu_
  size_t keyed_ = 0;         // tasks_ posted under a key; guarded by mu_
  bool woken_ = false;       // guarded by mu_
  bool closed_ = false;      // guarded by mu_
  int depth_ = 0;            // owner thread only
};

}  // namespace kestk

#endif  // KESTK_EVENT_QUEUE_H_
