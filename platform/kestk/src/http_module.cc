#include "http_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "kplat/module.h"

namespace kestloader {
namespace {

// Guards the modules loaded so far, and keeps each dl* call's error text
// with it.
std::mutex& ModuleMutex() {
  static std::mutex* const kMutex = new std::mutex();
  return *kMutex;
}

// Factories by module path; never unloaded, as sessions and the network
// library's global state may outlive any one loader.
std::map<std::string, CreateHttpSessionFunction>& Modules() {
  static auto* const kModules =
      new std::map<std::string, CreateHttpSessionFunction>();
  return *kModules;
}

}  // namespace

std::string DefaultHttpModulePath() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&DefaultHttpModulePath), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  const std::string library = info.dli_fname;
  const size_t slash = library.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : library.substr(0, slash);
  return folder + "/" KESTK_HTTP_MODULE_NAME;
}

CreateHttpSessionFunction LoadHttpModule(const std::string& path,
                                         std::string* error) {
  std::lock_guard<std::mutex> lock(ModuleMutex());
  const auto found = Modules().find(path);
  if (found != Modules().end()) return found->second;
  if (path.empty()) {
    *error = "cannot find the http module (" KESTK_HTTP_MODULE_NAME
             ") in the modules folder below libkestk's";
    return nullptr;
  }
  // A function's address through dlsym's void*, as POSIX allows.
  const auto create =
      reinterpret_cast<CreateHttpSessionFunction>(kplat::LoadModuleSymbol(
          path, kCreateHttpSessionName, "the http module", error));
  if (create == nullptr) return nullptr;
  Modules()[path] = create;
  return create;
}

}  // namespace kestloader
