#include "kestk/component_library.h"

#include <dlfcn.h>

#include <exception>
#include <mutex>
#include <utility>

#include "kplat/module.h"

namespace kestk {
namespace {

// dlerror's text is per thread, but dlopen and dlsym may still be called
// from several threads of the process; one lock keeps each call's error
// with it.
std::mutex& DlMutex() {
  static std::mutex* const kMutex = new std::mutex();
  return *kMutex;
}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The three entry points of the plug-in `handle`; false, with the name of
// the first missing one in `missing`, when one is absent.
bool FindEntryPoints(void* handle, KestDllInitFunction& init,
                     KestDllTerminateFunction& terminate,
                     KestDllCreateComponentFunction& create,
                     std::string& missing) {
  // A function's address through dlsym's void*, as POSIX allows.
  init =
      reinterpret_cast<KestDllInitFunction>(::dlsym(handle, kKestDllInitName));
  terminate = reinterpret_cast<KestDllTerminateFunction>(
      ::dlsym(handle, kKestDllTerminateName));
  create = reinterpret_cast<KestDllCreateComponentFunction>(
      ::dlsym(handle, kKestDllCreateComponentName));
  if (init == nullptr) {
    missing = kKestDllInitName;
  } else if (terminate == nullptr) {
    missing = kKestDllTerminateName;
  } else if (create == nullptr) {
    missing = kKestDllCreateComponentName;
  }
  return missing.empty();
}

}  // namespace

std::unique_ptr<ComponentLibrary> ComponentLibrary::Load(
    const std::string& path, std::string* error) {
  if (path.empty()) {
    SetError(error, "no component library named");
    return nullptr;
  }
  // A name without a '/' would be looked for in the system's folders.
  const std::string file =
      path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = nullptr;
  KestDllInitFunction init = nullptr;
  KestDllTerminateFunction terminate = nullptr;
  KestDllCreateComponentFunction create = nullptr;
  {
    std::lock_guard<std::mutex> lock(DlMutex());
    ::dlerror();
    handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::string reason = kplat::LastModuleError();
      // The system's reason often begins with the file's name again.
      const std::string named = file + ": ";
      if (reason.compare(0, named.size(), named) == 0)
        reason.erase(0, named.size());
      SetError(error, path + ": cannot load the component library: " + reason);
      return nullptr;
    }
    std::string missing;
    if (!FindEntryPoints(handle, init, terminate, create, missing)) {
      ::dlclose(handle);
      SetError(error,
               path + ": not a component library: no entry point " + missing);
      return nullptr;
    }
  }
  try {
    init();
  } catch (...) {
    // An entry point that throws breaks its contract; the library cannot be
    // trusted to be in a usable state.
    std::lock_guard<std::mutex> lock(DlMutex());
    ::dlclose(handle);
    SetError(error, path + ": " + kKestDllInitName + " failed");
    return nullptr;
  }
  return std::unique_ptr<ComponentLibrary>(
      new ComponentLibrary(path, handle, terminate, create));
}

ComponentLibrary::ComponentLibrary(std::string path, void* handle,
                                   KestDllTerminateFunction terminate,
                                   KestDllCreateComponentFunction create)
    : path_(std::move(path)),
      handle_(handle),
      terminate_(terminate),
      create_(create) {}

ComponentLibrary::~ComponentLibrary() {
  try {
    terminate_();
  } catch (...) {
    // Nothing to report to: the library is unloaded all the same.
  }
  std::lock_guard<std::mutex> lock(DlMutex());
  ::dlclose(handle_);
}

bool ComponentLibrary::CreateComponent(
    const std::string& view_type,
    const kcore::SmartPtr<kcore::RefCounted>& context,
    const std::string& component_name, kcore::SmartPtr<kcore::RefCounted>& out,
    std::string* error) const {
  kcore::SmartPtr<kcore::RefCounted> made;
  bool ok = false;
  try {
    ok = create_(view_type, context, component_name, made);
  } catch (const std::exception& e) {
    SetError(error, path_ + ": " + kKestDllCreateComponentName +
                        " failed: " + e.what());
    return false;
  } catch (...) {
    SetError(error, path_ + ": " + kKestDllCreateComponentName + " failed");
    return false;
  }
  if (!ok || !made) {
    SetError(error, path_ + ": no component \"" + component_name +
                        "\" for a view of type \"" + view_type + "\"");
    return false;
  }
  out = std::move(made);
  return true;
}

kcore::SmartPtr<ViewActor> ComponentLibrary::CreateViewActor(
    const std::string& view_type, const std::string& component_name,
    std::string* error) const {
  kcore::SmartPtr<kcore::RefCounted> made;
  if (!CreateComponent(view_type, nullptr, component_name, made, error))
    return nullptr;
  kcore::SmartPtr<ViewActor> actor = kcore::DynamicCast<ViewActor>(made);
  if (!actor) {
    SetError(error, path_ + ": the component \"" + component_name +
                        "\" is not a view actor");
  }
  return actor;
}

}  // namespace kestk
