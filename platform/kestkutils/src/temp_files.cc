#include "kcore/temp_files.h"

#include <limits.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kcore {
namespace {

// A place of the list. Its state moves free -> filling -> listed -> free;
// only the one who moved it to filling writes its path, and a reader reads
// the path only while the state is listed.
enum State : int { kFree, kFilling, kListed };

// The list is zero-filled static storage (kFree is 0), so that it costs
// nothing at start-up: an initialiser for `state` would make the compiler
// write every place, one page each, when the library loads.
struct Place {
  std::atomic<int> state;
  char path[PATH_MAX];
};
static_assert(kFree == 0, "places start free in zero-filled storage");

// Lock-free atomics only: RemoveAll runs in signal handlers.
static_assert(std::atomic<int>::is_always_lock_free,
              "the list must be usable from a signal handler");

Place g_places[TempFiles::kCapacity];

}  // namespace

int TempFiles::List(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kCapacity; ++i) {
    int expected = kFree;
    if (!g_places[i].state.compare_exchange_strong(expected, kFilling,
                                                   std::memory_order_acquire))
      continue;
    std::memcpy(g_places[i].path, path.c_str(), path.size() + 1);
    g_places[i].state.store(kListed, std::memory_order_release);
    return i;
  }
  return -1;
}

void TempFiles::Unlist(int place) {
  if (place < 0 || place >= kCapacity) return;
  std::atomic<int>& state = g_places[place].state;
  for (;;) {
    int expected = kListed;
    if (state.compare_exchange_weak(expected, kFree,
                                    std::memory_order_release) ||
        expected == kFree) {
      return;
    }
    // RemoveAll is using the place on another thread: the place must not
    // be handed out again before it has let go of the path.
    sched_yield();
  }
}

void TempFiles::RemoveAll() {
  for (Place& place : g_places) {
    int expected = kListed;
    // Taking the place first keeps its path from being rewritten while it
    // is used.
    if (!place.state.compare_exchange_strong(expected, kFilling,
                                             std::memory_order_acquire))
      continue;
    ::unlink(place.path);
    place.state.store(kFree, std::memory_order_release);
  }
}

int TempFiles::Count() {
  int count = 0;
  for (const Place& place : g_places) {
    if (place.state.load(std::memory_order_acquire) == kListed) ++count;
  }
  return count;
}

}  // namespace kcore
