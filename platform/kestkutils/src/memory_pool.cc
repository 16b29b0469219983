#include "kcore/memory_pool.h"

#include <mutex>
#include <new>

namespace kcore {
namespace {

constexpr size_t kGranule = alignof(std::max_align_t);
constexpr size_t kClasses = MemoryPool::kMaxPooledSize / kGranule;
constexpr size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// One free list per size class. Slabs are never released: the pool lives as
// long as the process, like the viewer's.
struct SizeClass {
  std::mutex mu;
  FreeBlock* free = nullptr;
};

SizeClass* Classes() {
  static SizeClass* const kClassesArray = new SizeClass[kClasses];
  return kClassesArray;
}

size_t ClassIndex(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }

}  // namespace

void* MemoryPool::Allocate(size_t size) {
  if (size > kMaxPooledSize) return ::operator new(size);
  const size_t index = ClassIndex(size);
  const size_t block = (index + 1) * kGranule;
  SizeClass& sc = Classes()[index];
  std::lock_guard<std::mutex> lock(sc.mu);
  if (sc.free == nullptr) {
    char* slab = static_cast<char*>(::operator new(kSlabBytes));
    for (size_t off = 0; off + block <= kSlabBytes; off += block) {
      auto* b = reinterpret_cast<FreeBlock*>(slab + off);
      b->next = sc.free;
      sc.free = b;
    }
  }
  FreeBlock* b = sc.free;
  sc.free = b->next;
  return b;
}

void MemoryPool::Free(void* p, size_t size) noexcept {
  if (p == nullptr) return;
  if (size > kMaxPooledSize) {
    ::operator delete(p);
    return;
  }
  SizeClass& sc = Classes()[ClassIndex(size)];
  std::lock_guard<std::mutex> lock(sc.mu);
  auto* b = static_cast<FreeBlock*>(p);
  b->next = sc.free;
  sc.free = b;
}

}  // namespace kcore
