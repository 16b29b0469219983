#ifndef KESTK_SRC_CURRENT_OBJECT_H_
#define KESTK_SRC_CURRENT_OBJECT_H_

#include <mutex>
#include <utility>

#include "kcore/smart_ptr.h"

namespace kestk {

// The one object of class T that is current in the process (the world,
// the loader), read and replaced from any thread. A reference released by
// a change is released after the lock, since it may be the last one and
// its object's destructor may take locks of its own.
template <class T>
class CurrentObject {
 public:
  // The object of class T, made at the first use and never destroyed (a
  // thread may still ask for the current object while the process exits).
  static CurrentObject& Of() {
    static CurrentObject* const kCurrent = new CurrentObject();
    return *kCurrent;
  }

  kcore::SmartPtr<T> Get() {
    std::lock_guard<std::mutex> lock(mu_);
    return object_;
  }

  void Set(const kcore::SmartPtr<T>& object) {
    kcore::SmartPtr<T> previous;
    {
      std::lock_guard<std::mutex> lock(mu_);
      previous = std::move(object_);
      object_ = object;
    }
  }

  // Makes no object current when `object` is.
  void Clear(const T* object) {
    kcore::SmartPtr<T> previous;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (object_.Get() == object) previous = std::move(object_);
    }
  }

 private:
  CurrentObject() = default;

  std::mutex mu_;
  kcore::SmartPtr<T> object_;
};

}  // namespace kestk

#endif  // KESTK_SRC_CURRENT_OBJECT_H_
