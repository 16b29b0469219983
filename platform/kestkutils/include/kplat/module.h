#ifndef KPLAT_MODULE_H_
#define KPLAT_MODULE_H_

#include <string>

namespace kplat {

// Shared libraries loaded while the process runs (modules and plug-ins).

// The reason the system gave for the last failed dlopen, dlsym or dlclose
// of the calling thread, on one line (line breaks become blanks);
// `fallback` when it gave none. Reading it clears it.
std::string LastModuleError(const char* fallback = "unknown error");

// Loads the module `path` (every symbol bound now, none made visible to
// other libraries) for the rest of the process and returns the address of
// its symbol `name`. Returns null with a one-line reason in `error` when
// it cannot: "cannot load WHAT: REASON" (`what` is "the PDF module") or
// "WHAT PATH has no NAME"; a module without the symbol is unloaded again.
// A module loaded twice is one library, as the system loads it.
void* LoadModuleSymbol(const std::string& path, const char* name,
                       const std::string& what, std::string* error);

}  // namespace kplat

#endif  // KPLAT_MODULE_H_
