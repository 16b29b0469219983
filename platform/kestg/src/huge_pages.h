#ifndef KESTG_SRC_HUGE_PAGES_H_
#define KESTG_SRC_HUGE_PAGES_H_

#include <cstddef>

namespace kestg_internal {

// Large pixel and file buffers are touched first as a whole (decoded into,
// read into, filled), and with ordinary 4 KiB pages every page of them
// costs a fault then: about 10 microseconds each on a virtual machine, so
// 25 ms for a 10 MB photo. Huge pages fault 512 times less often.

// The size from which buffers are worth it.
constexpr size_t kHugePageBuffer = size_t{4} << 20;

// Asks the system for huge pages under the whole 2 MiB pages inside
// [data, data + size), for a buffer not touched yet; nothing for one
// smaller than kHugePageBuffer. Only a hint: refused, nothing changes.
void AdviseHugePages(void* data, size_t size);

}  // namespace kestg_internal

#endif  // KESTG_SRC_HUGE_PAGES_H_
