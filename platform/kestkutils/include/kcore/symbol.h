#ifndef KCORE_SYMBOL_H_
#define KCORE_SYMBOL_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kcore {

// A shared, immutable byte string. Copies share one buffer, so symbols are
// cheap to pass around and to keep. The bytes are kept as given, NUL bytes
// included. `Symbol::EMPTY` and a default-constructed symbol are empty.
class Symbol {
 public:
  static const Symbol EMPTY;

  constexpr Symbol() noexcept = default;
  // A NUL-terminated string; null gives the empty symbol.
  Symbol(const char* s);         // NOLINT: implicit by design
  Symbol(const std::string& s);  // NOLINT: implicit by design
  Symbol(const char* data, size_t size);

  // The bytes, as a string that lives as long as this symbol (or any copy).
  const std::string& str() const noexcept {
    return rep_ ? *rep_ : EmptyString();
  }
  const char* c_str() const noexcept { return str().c_str(); }
  size_t size() const noexcept { return rep_ ? rep_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }

  friend bool operator==(const Symbol& a, const Symbol& b) noexcept {
    return a.rep_ == b.rep_ || a.str() == b.str();
  }
  friend bool operator!=(const Symbol& a, const Symbol& b) noexcept {
    return !(a == b);
  }
  friend bool operator<(const Symbol& a, const Symbol& b) noexcept {
    return a.str() < b.str();
  }

 private:
  static const std::string& EmptyString() noexcept;

  std::shared_ptr<const std::string> rep_;
};

}  // namespace kcore

template <>
struct std::hash<kcore::Symbol> {
  size_t operator()(const kcore::Symbol& s) const noexcept {
    return std::hash<std::string>()(s.str());
  }
};

#endif  // KCORE_SYMBOL_H_
