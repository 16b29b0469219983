#ifndef WATERMARK_HOST_ENTRY_H_
#define WATERMARK_HOST_ENTRY_H_

#include "watermark/export.h"

// The plug-in's entry points, exported with undecorated names.
extern "C" {

// Library start and end. Neither does anything: all work starts from the
// component factory.
WM_EXPORT void KestDllInit();
WM_EXPORT void KestDllTerminate();

}  // extern "C"

#endif  // WATERMARK_HOST_ENTRY_H_
