/*
 * Forwards PDF stamping and unstamping to a separately loaded module that sits in the same folder
 * as the plug-in's file. The module is loaded on first use into a function-local static, and its
 * table of calls is accepted only if that table's size field matches this build's PdfModuleCalls.
 * If loading failed, both calls put the stored reason in the result and return false without
 * calling into the module.
 */
#include "kplat/module.h"
#include "tools/watermark/session/locate.h"
#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {
namespace {

// The PDF module, loaded at most once per process and never unloaded.
struct PdfModule {
  const PdfModuleCalls* calls = nullptr;
  std::string error;  // why `calls` is null
};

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
  // Keeps the plug-in's path up to and including its last slash, so "/a/b/plugin.so" gives "/a/b/"
  // followed by the module's name.
  const std::string path = plugin.substr(0, slash + 1) + WM_PDF_MODULE_NAME;
  // A function's address through dlsym's void*, as POSIX allows.
  const auto entry =
      reinterpret_cast<const PdfModuleCalls* (*)()>(kplat::LoadModuleSymbol(
          path, kPdfModuleEntry, "the PDF module", &module.error));
  // Whatever reason the loader gave is already in module.error.
  if (entry == nullptr) return module;
  const PdfModuleCalls* calls = entry();
  // A table whose size differs has another layout, and calling through it would go to the wrong
  // entries.
  if (calls == nullptr || calls->size != sizeof(PdfModuleCalls)) {
    module.error = "the PDF module " + path + " is not of this build";
    return module;
  }
  module.calls = calls;
  return module;
}

const PdfModule& Module() {
  // The static is initialised once, even with several threads. A failed load is kept too, so it is
  // never retried.
  static const PdfModule module = LoadPdfModule();
  return module;
}

}  // namespace

bool StampPdf(const PdfSource& source, const PdfStampSettings& settings,
              ByteSink& out, PdfResult* result) {
  const PdfModule& module = Module();
  if (module.calls == nullptr) {
    // Clears the warnings so that the result carries only this error.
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
