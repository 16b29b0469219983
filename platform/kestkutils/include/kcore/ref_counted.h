#ifndef KCORE_REF_COUNTED_H_
#define KCORE_REF_COUNTED_H_

#include <atomic>

namespace kcore {

// Base of every object the viewer shares between owners. The count starts at
// zero; `SmartPtr` takes and drops references. When the last reference is
// dropped, `OnZeroReferences` runs, which deletes the object unless a
// subclass decides otherwise. Counting is thread-safe; the object itself is
// not.
//
// Classes that appear more than once in a hierarchy derive from it
// virtually. Copying an object never copies its count.
class RefCounted {
 public:
  void AddRef() const noexcept {
    count_.fetch_add(1, std::memory_order_relaxed);
  }

  // Drops one reference; the last one runs `OnZeroReferences`.
  void Release() const noexcept {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) OnZeroReferences();
  }

  // Takes a reference only while the object still has one: false, taking
  // nothing, once the count has reached zero (the object is being
  // destroyed). For caches that keep an object without holding it: they
  // look it up under their own lock, which the object's zero-reference hook
  // takes too before it goes.
  bool TryAddRef() const noexcept {
    int count = count_.load(std::memory_order_relaxed);
    while (count > 0) {
      if (count_.compare_exchange_weak(count, count + 1,
                                       std::memory_order_acq_rel,
                                       std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }

  // The number of references held now. Only a hint while other threads may
  // take or drop references.
  int GetRefCount() const noexcept {
    return count_.load(std::memory_order_acquire);
  }

 protected:
  RefCounted() noexcept : count_(0) {}
  RefCounted(const RefCounted&) noexcept : count_(0) {}
  RefCounted& operator=(const RefCounted&) noexcept { return *this; }
  virtual ~RefCounted();

  // The zero-reference hook: deletes the object.
  virtual void OnZeroReferences() const;

 private:
  mutable std::atomic<int> count_;
};

}  // namespace kcore

#endif  // KCORE_REF_COUNTED_H_
