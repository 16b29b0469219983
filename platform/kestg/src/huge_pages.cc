/*
 * Marks the whole 2 MiB pages inside a large buffer for transparent huge pages.
 */
#include "huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kestg_internal {

void AdviseHugePages(void* data, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (data == nullptr || size < kHugePageBuffer) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  // A 5 MiB buffer at 1 MiB gives first 2 MiB, last 6 MiB.
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace kestg_internal
