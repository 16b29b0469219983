#ifndef KESTK_COMPONENT_ENTRY_H_
#define KESTK_COMPONENT_ENTRY_H_

#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"

namespace kestk {

// The entry points of a component plug-in: three functions that the
// plug-in exports with C linkage under these undecorated names, found with
// dlsym by ComponentLibrary. None may let an exception escape.

// Called once after the plug-in is loaded, before any component is made.
using KestDllInitFunction = void (*)();
inline constexpr char kKestDllInitName[] = "KestDllInit";

// Called once before the plug-in is unloaded, after its components are
// gone.
using KestDllTerminateFunction = void (*)();
inline constexpr char kKestDllTerminateName[] = "KestDllTerminate";

// Makes the component `component_name` for a view of the kind `view_type`
// (View::GetComponentViewType, such as "drawingview"). `context` is what
// the viewer offers the component (may be null; a component may ignore
// it). Returns true with the component in `out` (the reference previously
// there released); false, leaving `out` alone, when the plug-in has no such
// component for that kind of view.
using KestDllCreateComponentFunction = bool (*)(
    const std::string& view_type,
    const kcore::SmartPtr<kcore::RefCounted>& context,
    const std::string& component_name, kcore::SmartPtr<kcore::RefCounted>& out);
inline constexpr char kKestDllCreateComponentName[] = "KestDllCreateComponent";

}  // namespace kestk

#endif  // KESTK_COMPONENT_ENTRY_H_
