/*
 * Reads process environment variables with getenv; a null name counts as unset, and an unset
 * variable reads as empty.
 */
#include "kplat/environment.h"

#include <cstdlib>

namespace kplat {

bool Environment::Test(const char* name) {
  return name != nullptr && std::getenv(name) != nullptr;
}

std::string Environment::Get(const char* name) {
  const char* v = name != nullptr ? std::getenv(name) : nullptr;
  return v != nullptr ? std::string(v) : std::string();
}

}  // namespace kplat
