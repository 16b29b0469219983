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

// One free list per size class, and the part of its newest slab not handed
// out yet: blocks are cut from a slab as they are asked for, so that a slab
// costs memory (a page fault for each of its pages) only as it is used.
// Slabs are never released: the pool lives as long as the process, like
// the viewer's.
struct SizeClass {
  std::mutex mu;
  FreeBlock* free = nullptr;
  char* next_new = nullptr;  // the slab's first block not handed out
  char* slab_end = nullptr;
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
  if (sc.free != nullptr) {
    FreeBlock* b = sc.free;
    sc.free = b->next;
    return b;
  }
  if (sc.next_new == nullptr ||
      static_cast<size_t>(sc.slab_end - sc.next_new) < block) {
    sc.next_new = static_cast<char*>(::operator new(kSlabBytes));
    sc.slab_end = sc.next_new + kSlabBytes;
  }
  void* b = sc.next_new;
  sc.next_new += block;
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
