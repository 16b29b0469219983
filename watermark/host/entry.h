#ifndef WATERMARK_HOST_ENTRY_H_
#define WATERMARK_HOST_ENTRY_H_

#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "watermark/export.h"

// The plug-in's entry points, exported with undecorated names.
extern "C" {

// Makes the watermark component for a view: true, with a new
// watermark::View in `out` (replacing what it held), when `component_name`
// is exactly "watermark" and `view_type` exactly one of "shapeview",
// "drawingview", "imageview", "documentview"; otherwise false with `out`
// untouched. `context` is not used.
WM_EXPORT bool KestDllCreateComponent(
    const std::string& view_type,
    const kcore::SmartPtr<kcore::RefCounted>& context,
    const std::string& component_name, kcore::SmartPtr<kcore::RefCounted>& out);

// Library start and end. Neither does anything: all work starts from the
// component factory.
WM_EXPORT void KestDllInit();
WM_EXPORT void KestDllTerminate();

}  // extern "C"

#endif  // WATERMARK_HOST_ENTRY_H_
