#ifndef KCORE_MEMORY_POOL_H_
#define KCORE_MEMORY_POOL_H_

#include <cstddef>

namespace kcore {

// The viewer's pooled allocator: small blocks come from per-size free lists
// that are refilled in slabs and never handed back to the system, which
// makes the many short-lived objects of a draw (text attributes, markups)
// cheap to make. Thread-safe. Blocks above `kMaxPooledSize` bytes go to the
// ordinary allocator.
class MemoryPool {
 public:
  static constexpr size_t kMaxPooledSize = 512;

  // A block of at least `size` bytes, aligned for any object; throws
  // std::bad_alloc when memory runs out, as operator new does.
  static void* Allocate(size_t size);
  // Returns a block from `Allocate` with the same `size`.
  static void Free(void* p, size_t size) noexcept;
};

// Gives a class (and its subclasses) the pooled allocator.
class MemoryPoolAllocated {
 public:
  static void* operator new(size_t size) { return MemoryPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept {
    MemoryPool::Free(p, size);
  }
};

}  // namespace kcore

#endif  // KCORE_MEMORY_POOL_H_
