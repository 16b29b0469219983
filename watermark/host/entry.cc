#include "watermark/host/entry.h"

extern "C" {

void KestDllInit() {}

void KestDllTerminate() {}

}  // extern "C"
