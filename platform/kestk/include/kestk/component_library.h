#ifndef KESTK_COMPONENT_LIBRARY_H_
#define KESTK_COMPONENT_LIBRARY_H_

#include <memory>
#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kestk/component_entry.h"
#include "kestk/view_actor.h"

namespace kestk {

// A component plug-in loaded into the process: the shared library is
// opened with dlopen, its three entry points (component_entry.h) are found
// by their undecorated names, KestDllInit runs once it is loaded and
// KestDllTerminate before it is unloaded.
//
// The components a library makes run its code: every one of them must be
// released (and Destroy-ed, for view actors) before the library is
// destroyed. Not thread-safe; use it on the viewer thread.
class ComponentLibrary {
 public:
  // Loads the plug-in at `path` (a path with a '/', so that the system's
  // search folders are not consulted for it; a bare name is taken from the
  // current folder) and runs its KestDllInit. Returns null, with a one-line
  // reason naming the path in `error` when given, when the file cannot be
  // loaded (missing, not a shared library, unresolved symbols) or lacks one
  // of the entry points; the library is then unloaded and KestDllInit has
  // not run.
  static std::unique_ptr<ComponentLibrary> Load(const std::string& path,
                                                std::string* error = nullptr);

  // Runs KestDllTerminate, then unloads the library.
  ~ComponentLibrary();
  ComponentLibrary(const ComponentLibrary&) = delete;
  ComponentLibrary& operator=(const ComponentLibrary&) = delete;

  // Calls the plug-in's KestDllCreateComponent. Returns true with the
  // component in `out`; false, leaving `out` alone and with a one-line
  // reason in `error` when given, when the plug-in makes none (or throws,
  // or answers true with nothing).
  [[nodiscard]] bool CreateComponent(
      const std::string& view_type,
      const kcore::SmartPtr<kcore::RefCounted>& context,
      const std::string& component_name,
      kcore::SmartPtr<kcore::RefCounted>& out,
      std::string* error = nullptr) const;

  // The component `component_name` for `view_type` as a view actor (not
  // yet bound: call Init). Null, with a reason in `error` when given, when
  // none is made or what is made is no ViewActor.
  kcore::SmartPtr<ViewActor> CreateViewActor(
      const std::string& view_type, const std::string& component_name,
      std::string* error = nullptr) const;

  // The path the library was loaded from.
  const std::string& GetPath() const { return path_; }

 private:
  ComponentLibrary(std::string path, void* handle,
                   KestDllTerminateFunction terminate,
                   KestDllCreateComponentFunction create);

  const std::string path_;
  void* const handle_;  // from dlopen; closed by the destructor
  const KestDllTerminateFunction terminate_;
  const KestDllCreateComponentFunction create_;
};

}  // namespace kestk

#endif  // KESTK_COMPONENT_LIBRARY_H_
