#include "kplat/module.h"
#include "tools/watermark/session/locate.h"
#include "tools/watermark/stamp/pdf_overlay.h"

namespace wmtool {
namespace {

// The PDF module, loaded at most once per process and never unloaded.
struct PdfModule {
  StampPdfFunction stamp = nullptr;
  std::string error;  // why `stamp` is null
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
  const std::string path = plugin.substr(0, slash + 1) + WM_PDF_MODULE_NAME;
  // A function's address through dlsym's void*, as POSIX allows.
  const auto entry =
      reinterpret_cast<StampPdfFunction (*)()>(kplat::LoadModuleSymbol(
          path, kPdfStamperEntry, "the PDF module", &module.error));
  if (entry == nullptr) return module;
  module.stamp = entry();
  return module;
}

}  // namespace

bool StampPdf(const std::string& input, const StampMaker& make_stamp,
              StampPlane plane, std::string* out, std::string* error) {
  static const PdfModule module = LoadPdfModule();
  if (module.stamp == nullptr) {
    out->clear();
    *error = module.error;
    return false;
  }
  return module.stamp(input, make_stamp, plane, out, error);
}

}  // namespace wmtool
