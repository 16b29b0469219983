/*
 * Builds Symbols that share one immutable string. Null or empty input leaves rep_ unset.
 * EmptyString returns a single empty string that is allocated once and never freed.
 */
#include "kcore/symbol.h"

#include <cstring>

namespace kcore {

const Symbol Symbol::EMPTY;

Symbol::Symbol(const char* s) {
  if (s != nullptr && *s != '\0') rep_ = std::make_shared<const std::string>(s);
}

Symbol::Symbol(const std::string& s) {
  if (!s.empty()) rep_ = std::make_shared<const std::string>(s);
}

Symbol::Symbol(const char* data, size_t size) {
  if (data != nullptr && size != 0)
    rep_ = std::make_shared<const std::string>(data, size);
}

const std::string& Symbol::EmptyString() noexcept {
  static const std::string* const kEmpty = new std::string();
  return *kEmpty;
}

}  // namespace kcore
