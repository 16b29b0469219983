#ifndef KPLAT_ENVIRONMENT_H_
#define KPLAT_ENVIRONMENT_H_

#include <string>

namespace kplat {

// The process environment.
class Environment {
 public:
  // True when the variable `name` is set, even to an empty value.
  static bool Test(const char* name);
  // The value of `name`; empty when it is unset or set to nothing.
  static std::string Get(const char* name);
};

}  // namespace kplat

#endif  // KPLAT_ENVIRONMENT_H_
