#include "tools/watermark/stamp/stamp_one.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kestcontext/context2d.h"
#include "kestimg/image.h"
#include "kestk/image_scene.h"
#include "kestk/view_render.h"
#include "kplat/settings.h"
#include "tools/watermark/output.h"
#include "tools/watermark/session.h"
#include "tools/watermark/stamp/pdf_overlay.h"
#include "tools/watermark/stamp/picture_density.h"
#include "tools/watermark/status.h"
#include "tools/watermark/viewer.h"

namespace wmtool {
namespace {

constexpr double kPointsPerInch = 72.0;
// zlib's usual level: a stamped picture is kept, so it is compressed as
// such files are, not as quickly as a preview.
constexpr int kPngLevel = 6;

// The view options of one input: its scene and displayed file.
ViewOptions ViewFor(const StampJob& job, const ViewOptions& given) {
  ViewOptions view = given;
  view.file = BaseName(job.input);
  view.print = true;
  if (job.kind == InputKind::kPdf) {
    view.scene = SceneKind::kDocument;
  } else {
    view.scene = SceneKind::kImage;
    view.background = job.input;
  }
  return view;
}

void WarnWhenNothingPrints(const Session& session, const std::string& input) {
  if (!session.markup().IsPrinted()) {
    Warn(input +
         ": the watermark is not printed (show_when_printing is "
         "false), so nothing is stamped on it");
  } else if (!session.markup().HasPrimitivesFor(session.page_type())) {
    Warn(input + ": the definition's " +
         (session.page_type() == watermark::WMData::eViewDocument ? "document"
                                                                  : "image") +
         " page is empty, so nothing is stamped on it");
  }
}

// Stamps, for the pages of one size, drawn by the session once per size
// in whole pixels.
class PdfStamps {
 public:
  PdfStamps(Session& session, float dpi) : session_(session), dpi_(dpi) {}

  bool Make(const ShownPageSize& size, std::string* pdf, std::string* error) {
    const double w = std::round(size.width * dpi_ / kPointsPerInch);
    const double h = std::round(size.height * dpi_ / kPointsPerInch);
    const double max_side = kestcontext::Context2D::kMaxVectorSide;
    if (!(w <= max_side && h <= max_side)) {
      *error = "a page of " + std::to_string(size.width) + " x " +
               std::to_string(size.height) +
               " points is too large to stamp at " +
               std::to_string(static_cast<int>(dpi_)) + " dpi";
      return false;
    }
    kestk::PageSetup page;
    page.width = static_cast<unsigned>(std::max(1.0, w));
    page.height = static_cast<unsigned>(std::max(1.0, h));
    page.dpi = dpi_;
    page.transparent = true;
    const auto key = std::make_pair(page.width, page.height);
    const auto found = made_.find(key);
    if (found != made_.end()) {
      *pdf = found->second;
      return true;
    }
    // The platform writes documents to files only.
    const std::string path =
        kcore::FileSystem::MkTempFile(nullptr, "wm-stamp", "pdf");
    if (path.empty()) {
      *error =
          "cannot make a temporary file in " + kplat::Settings::GetTempFolder();
      return false;
    }
    const kcore::ListedTempFile listed(path);
    const bool ok =
        kestk::RenderViewToPdf(session_.view(), page, path, error) &&
        ReadLocalFile(path, UINT64_MAX, pdf, error);
    ::unlink(path.c_str());
    if (ok) made_.emplace(key, *pdf);
    return ok;
  }

 private:
  Session& session_;
  const float dpi_;
  std::map<std::pair<unsigned, unsigned>, std::string> made_;
};

bool StampPdfInput(const StampJob& job, Session& session, float dpi,
                   std::string* bytes, std::string* error) {
  PdfStamps stamps(session, dpi);
  const StampPlane plane = session.markup().IsUnderContent()
                               ? StampPlane::kUnder
                               : StampPlane::kOver;
  return StampPdf(
      job.input,
      [&](const ShownPageSize& size, std::string* pdf, std::string* reason) {
        return stamps.Make(size, pdf, reason);
      },
      plane, bytes, error);
}

// The picture that the session's image scene shows.
kcore::SmartPtr<kestimg::Frame> PictureOf(const Session& session) {
  kcore::SmartPtr<kestk::Scene> scene;
  if (!session.view().GetScene(scene)) return nullptr;
  const kcore::SmartPtr<kestk::ImageScene> image_scene =
      kcore::DynamicCast<kestk::ImageScene>(scene);
  if (!image_scene || !image_scene->GetPicture()) return nullptr;
  const kcore::SmartPtr<kestimg::Image> pixels =
      image_scene->GetPicture()->GetImageData();
  return pixels ? pixels->GetFrame(0) : nullptr;
}

// `page` (32-bit) as a frame of `bits` per pixel; the page itself for 32.
kcore::SmartPtr<kestimg::Frame> AtDepth(
    const kcore::SmartPtr<kestimg::Frame>& page, unsigned bits) {
  if (bits == 32) return page;
  kcore::SmartPtr<kestimg::Frame> out(new kestimg::Frame());
  if (!out->AllocDirect(page->GetWidth(), page->GetHeight(), bits)) {
    return nullptr;
  }
  kestimg::Scanline line(page->GetWidth(), bits);
  for (unsigned y = 0; y < page->GetHeight(); ++y) {
    page->GetScanline(y, line);
    out->PutScanline(y, line);
  }
  return out;
}

bool StampPictureInput(const StampJob& job, Session& session,
                       const Options& options, std::string* bytes,
                       std::string* error) {
  const kcore::SmartPtr<kestimg::Frame> picture = PictureOf(session);
  if (!picture || picture->IsEmpty()) {
    *error = "the picture could not be loaded";
    return false;
  }
  const double density = ReadPictureDensity(job.input);
  kestk::PageSetup page;
  page.width = picture->GetWidth();
  page.height = picture->GetHeight();
  page.dpi = density > 0 ? static_cast<float>(density) : options.view.dpi;
  page.transparent = true;
  if (!(page.dpi >= kestcontext::Context2D::kMinResolution &&
        page.dpi <= kestcontext::Context2D::kMaxResolution)) {
    page.dpi = options.view.dpi;
  }
  const kcore::SmartPtr<kestimg::Image> drawn = kestk::RenderViewToImage(
      session.view(), page, kestk::RenderMedium::kPaper, error);
  if (!drawn) {
    *error = "cannot stamp a picture of " + std::to_string(page.width) + " x " +
             std::to_string(page.height) + " pixels: " + *error;
    return false;
  }
  if (job.kind == InputKind::kJpeg) {
    return kestimg::EncodeJpeg(*drawn->GetFrame(0), options.stamp.quality,
                               density, bytes, error);
  }
  // A PNG without transparency stays without.
  const kcore::SmartPtr<kestimg::Frame> frame =
      AtDepth(drawn->GetFrame(0), picture->GetBitsPerPixel());
  if (!frame) {
    *error = "out of memory";
    return false;
  }
  if (!kestimg::EncodePng(*frame, kPngLevel, bytes, error)) return false;
  *bytes = WithPngDensity(*bytes, density);
  return true;
}

}  // namespace

int StampOne(const StampJob& job, const Options& options,
             const Definition& definition) {
  Failure failure;
  const std::unique_ptr<Session> session =
      Session::Open(definition, ViewFor(job, options.view),
                    /*wait_for_images=*/true, &failure);
  if (!session) {
    // A picture that cannot be loaded is named by the session already.
    return Report(failure);
  }
  WarnWhenNothingPrints(*session, job.input);
  std::string bytes;
  std::string error;
  const bool stamped =
      job.kind == InputKind::kPdf
          ? StampPdfInput(job, *session, options.view.dpi, &bytes, &error)
          : StampPictureInput(job, *session, options, &bytes, &error);
  if (!stamped) return Report(kExitUsage, job.input + ": " + error);
  if (!WriteOutput(job.output, bytes, &error)) {
    return Report(kExitUsage, error);
  }
  return kExitOk;
}

}  // namespace wmtool
