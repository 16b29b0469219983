#ifndef KCORE_SMART_PTR_H_
#define KCORE_SMART_PTR_H_

#include <cstddef>
#include <functional>
#include <utility>

namespace kcore {

// A counted reference to a `RefCounted` object (anything with const
// `AddRef` and `Release`). Copying takes a reference, destruction drops it;
// the last drop destroys the object. A null `SmartPtr` holds nothing.
template <class T>
class SmartPtr {
 public:
  using element_type = T;

  constexpr SmartPtr() noexcept = default;
  constexpr SmartPtr(std::nullptr_t) noexcept {}  // NOLINT: implicit by design
  SmartPtr(T* p) noexcept : p_(p) {
    AddRefIfSet();
  }  // NOLINT: implicit by design
  SmartPtr(const SmartPtr& other) noexcept : p_(other.p_) { AddRefIfSet(); }
  SmartPtr(SmartPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  template <class U,
            class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  SmartPtr(const SmartPtr<U>& other) noexcept : p_(other.Get()) {  // NOLINT
    AddRefIfSet();
  }
  ~SmartPtr() { ReleaseIfSet(); }

  SmartPtr& operator=(const SmartPtr& other) noexcept {
    Reset(other.p_);
    return *this;
  }
  SmartPtr& operator=(SmartPtr&& other) noexcept {
    if (this != &other) {
      T* old = p_;
      p_ = other.p_;
      other.p_ = nullptr;
      if (old != nullptr) old->Release();
    }
    return *this;
  }
  SmartPtr& operator=(T* p) noexcept {
    Reset(p);
    return *this;
  }
  SmartPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // Holds `p` (which may be null) in place of the current object. Safe when
  // `p` is the object held now, or is owned only through this pointer.
  void Reset(T* p = nullptr) noexcept {
    if (p != nullptr) p->AddRef();
    T* old = p_;
    p_ = p;
    if (old != nullptr) old->Release();
  }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool IsNull() const noexcept { return p_ == nullptr; }

  void Swap(SmartPtr& other) noexcept { std::swap(p_, other.p_); }

 private:
  void AddRefIfSet() const noexcept {
    if (p_ != nullptr) p_->AddRef();
  }
  void ReleaseIfSet() const noexcept {
    if (p_ != nullptr) p_->Release();
  }

  T* p_ = nullptr;
};

// A counted reference through which the object cannot be changed.
template <class T>
using ConstSmartPtr = SmartPtr<const T>;

template <class T, class U>
bool operator==(const SmartPtr<T>& a, const SmartPtr<U>& b) noexcept {
  return a.Get() == b.Get();
}
template <class T, class U>
bool operator!=(const SmartPtr<T>& a, const SmartPtr<U>& b) noexcept {
  return a.Get() != b.Get();
}
template <class T>
bool operator==(const SmartPtr<T>& a, std::nullptr_t) noexcept {
  return a.Get() == nullptr;
}
template <class T>
bool operator!=(const SmartPtr<T>& a, std::nullptr_t) noexcept {
  return a.Get() != nullptr;
}
template <class T>
bool operator==(const SmartPtr<T>& a, const T* b) noexcept {
  return a.Get() == b;
}
template <class T>
bool operator!=(const SmartPtr<T>& a, const T* b) noexcept {
  return a.Get() != b;
}

// The object of `p` as a `U`, or null when it is not one.
template <class U, class T>
SmartPtr<U> DynamicCast(const SmartPtr<T>& p) noexcept {
  return SmartPtr<U>(dynamic_cast<U*>(p.Get()));
}

}  // namespace kcore

template <class T>
struct std::hash<kcore::SmartPtr<T>> {
  size_t operator()(const kcore::SmartPtr<T>& p) const noexcept {
    return std::hash<T*>()(p.Get());
  }
};

#endif  // KCORE_SMART_PTR_H_
