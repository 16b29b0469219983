/*
 * Loads a shared object with dlopen and looks up one symbol in it, turning the loader's errors
 * into one-line messages for the caller.
 */
#include "kplat/module.h"

#include <dlfcn.h>

namespace kplat {

std::string LastModuleError(const char* fallback) {
  const char* text = ::dlerror();
  std::string line = text != nullptr ? text : fallback;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

void* LoadModuleSymbol(const std::string& path, const char* name,
                       const std::string& what, std::string* error) {
  // An error left from an earlier call is not this call's.
  ::dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = "cannot load " + what + ": " + LastModuleError();
    return nullptr;
  }
  void* symbol = ::dlsym(handle, name);
  // On a missing symbol the handle is closed again; on success it stays open, so the returned
  // address remains usable.
  if (symbol == nullptr) {
    *error = what + " " + path + " has no " + name;
    ::dlclose(handle);
    return nullptr;
  }
  return symbol;
}

}  // namespace kplat
