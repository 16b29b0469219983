#include <dlfcn.h>

#include "tools/watermark/locate.h"
#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {
namespace {

// The PDF module, loaded at most once per process and never unloaded.
struct PdfModule {
  const PdfModuleCalls* calls = nullptr;
  std::string error;  // why `calls` is null
};

std::string DlError() {
  const char* text = ::dlerror();
  std::string line = text != nullptr ? text : "unknown error";
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

PdfModule LoadPdfModule() {
  PdfModule module;
  const std::string plugin = PluginPath();
  const size_t slash = plugin.rfind('/');
  if (slash == std::string::npos) {
    module.error =
        "cannot find the folder of the plug-in, where the PDF "
        "module " WM_PDF_MODULE_NAME " is";
    return module;
  }
  const std::string path = plugin.substr(0, slash + 1) + WM_PDF_MODULE_NAME;
  ::dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    module.error = "cannot load the PDF module: " + DlError();
    return module;
  }
  // A function's address through dlsym's void*, as POSIX allows.
  const auto entry = reinterpret_cast<const PdfModuleCalls* (*)()>(
      ::dlsym(handle, kPdfModuleEntry));
  const PdfModuleCalls* calls = entry != nullptr ? entry() : nullptr;
  if (calls == nullptr || calls->size != sizeof(PdfModuleCalls)) {
    module.error = "the PDF module " + path + " is not of this build";
    ::dlclose(handle);
    return module;
  }
  module.calls = calls;
  return module;
}

const PdfModule& Module() {
  static const PdfModule module = LoadPdfModule();
  return module;
}

}  // namespace

bool StampPdf(const PdfSource& source, const PdfStampSettings& settings,
              ByteSink& out, PdfResult* result) {
  const PdfModule& module = Module();
  if (module.calls == nullptr) {
    result->warnings.clear();
    result->error = module.error;
    return false;
  }
  return module.calls->stamp(source, settings, out, result);
}

bool UnstampPdf(const PdfSource& source, const PdfOpening& opening,
                bool break_signatures, ByteSink& out, PdfResult* result) {
  const PdfModule& module = Module();
  if (module.calls == nullptr) {
    result->warnings.clear();
    result->error = module.error;
    return false;
  }
  return module.calls->unstamp(source, opening, break_signatures, out, result);
}

}  // namespace wmtool
