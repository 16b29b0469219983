#include "kestk/event_queue.h"

#include <algorithm>
#include <utility>

namespace kestk {
namespace {

// How often a pump wait looks at its deadline when nothing else wakes it.
constexpr std::chrono::milliseconds kDeadlinePoll(5);

// Counts one level of the owner thread's depth for as long as it lives.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int& depth_;
};

}  // namespace

EventQueue::EventQueue() : owner_(std::this_thread::get_id()) {}

EventQueue::~EventQueue() { Close(); }

bool EventQueue::Post(Task task, kplat::WaitKey key) {
  if (!task) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    tasks_.push_back(Entry{std::move(task), key});
    if (key != 0) ++keyed_;
  }
  cv_.notify_all();
  return true;
}

bool EventQueue::DispatchOne() {
  if (!IsOwnerThread()) return false;
  Task task;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (tasks_.empty()) return false;
    if (tasks_.front().key != 0) --keyed_;
    task = std::move(tasks_.front().task);
    tasks_.pop_front();
  }
  Run(std::move(task));
  return true;
}

bool EventQueue::DispatchOneFor(kplat::WaitKey key) {
  if (!IsOwnerThread() || key == 0) return false;
  Task task;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (keyed_ == 0) return false;
    const auto it =
        std::find_if(tasks_.begin(), tasks_.end(),
                     [key](const Entry& e) { return e.key == key; });
    if (it == tasks_.end()) return false;
    --keyed_;
    task = std::move(it->task);
    tasks_.erase(it);
  }
  Run(std::move(task));
  return true;
}

bool EventQueue::HasTaskForLocked(kplat::WaitKey key) const {
  if (key == 0 || keyed_ == 0) return false;
  return std::any_of(tasks_.begin(), tasks_.end(),
                     [key](const Entry& e) { return e.key == key; });
}

void EventQueue::Run(Task task) {
  DepthScope scope(depth_);
  task();
  // The task and what it captured die here, still on the owner thread.
  task = nullptr;
}

bool EventQueue::WaitForTask(Clock::time_point deadline) {
  if (!IsOwnerThread()) return false;
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_until(lock, deadline, [this] { return !tasks_.empty() || woken_; });
  woken_ = false;
  return !tasks_.empty();
}

size_t EventQueue::GetPendingCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return tasks_.size();
}

void EventQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
  // Nothing is posted once the queue is closed. The tasks left die one at
  // a time, outside the lock; taking them out takes no memory (a deque to
  // swap them into would, and this runs in destructors).
  for (;;) {
    Task dropped;
    std::lock_guard<std::mutex> lock(mu_);
    if (tasks_.empty()) {
      keyed_ = 0;
      break;
    }
    dropped = std::move(tasks_.front().task);
    tasks_.pop_front();
  }
}

void EventQueue::DispatchUntil(const std::function<bool()>& done,
                               const std::function<bool()>& deadline_reached,
                               kplat::WaitKey key) {
  const bool owner = IsOwnerThread();
  int unused_depth = 0;  // another thread must not touch depth_
  DepthScope scope(owner ? depth_ : unused_depth);
  // `done` and `deadline_reached` are called without the queue's lock: the
  // semaphore that calls Wake holds its own lock while it does.
  for (;;) {
    if (done() || deadline_reached()) return;
    if (owner && DispatchOneFor(key)) continue;
    std::unique_lock<std::mutex> lock(mu_);
    // Only a task for this wait ends the block early: the others are not
    // run here.
    cv_.wait_for(lock, kDeadlinePoll, [this, owner, key] {
      return woken_ || (owner && HasTaskForLocked(key));
    });
    woken_ = false;
  }
}

void EventQueue::Wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

}  // namespace kestk
