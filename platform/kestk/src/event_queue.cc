#include "kestk/event_queue.h"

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

bool EventQueue::Post(Task task) {
  if (!task) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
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
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  DepthScope scope(depth_);
  task();
  // The task and what it captured die here, still on the owner thread.
  task = nullptr;
  return true;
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
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  cv_.notify_all();
  // `dropped` dies here, outside the lock.
}

void EventQueue::DispatchUntil(const std::function<bool()>& done,
                               const std::function<bool()>& deadline_reached) {
  const bool owner = IsOwnerThread();
  int unused_depth = 0;  // another thread must not touch depth_
  DepthScope scope(owner ? depth_ : unused_depth);
  // `done` and `deadline_reached` are called without the queue's lock: the
  // semaphore that calls Wake holds its own lock while it does.
  for (;;) {
    if (done() || deadline_reached()) return;
    if (owner && DispatchOne()) continue;
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, kDeadlinePoll, [this, owner] {
      return woken_ || (owner && !tasks_.empty());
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
