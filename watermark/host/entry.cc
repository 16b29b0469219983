/*
 * Exports the plug-in's entry points. The factory builds a watermark View only for the "watermark"
 * component on a known view kind, and it catches any exception so that a failed construction
 * returns false.
 */
#include "watermark/host/entry.h"

#include "watermark/host/view.h"
#include "watermark/host/view_kinds.h"

extern "C" {

bool KestDllCreateComponent(
    const std::string& view_type,
    const kcore::SmartPtr<kcore::RefCounted>& /*context*/,
    const std::string& component_name,
    kcore::SmartPtr<kcore::RefCounted>& out) {
  if (component_name != "watermark") return false;
  if (watermark::FindViewKindByType(view_type) == nullptr) return false;
  try {
    out = kcore::SmartPtr<kcore::RefCounted>(new watermark::View());
  } catch (...) {
    return false;  // nothing crosses the plug-in boundary
  }
  return true;
}

void KestDllInit() {}

void KestDllTerminate() {}

}  // extern "C"
