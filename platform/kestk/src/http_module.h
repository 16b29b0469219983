#ifndef KESTK_SRC_HTTP_MODULE_H_
#define KESTK_SRC_HTTP_MODULE_H_

#include <string>

#include "http_session.h"

namespace kestloader {

// The path of the http module that libkestk was built with, in the modules
// folder (libwatermark/VERSION/) below the folder that libkestk itself was
// loaded from (the build folder or the installed library folder alike);
// empty when that folder cannot be found.
std::string DefaultHttpModulePath();

// The session factory of the http module at `path`, loading the module on
// the first call for that path; it then stays loaded for the life of the
// process. Null, with the reason on one line in `*error` (naming the path),
// when the module cannot be loaded or lacks its entry point; a later call
// tries again. Thread-safe.
CreateHttpSessionFunction LoadHttpModule(const std::string& path,
                                         std::string* error);

}  // namespace kestloader

#endif  // KESTK_SRC_HTTP_MODULE_H_
