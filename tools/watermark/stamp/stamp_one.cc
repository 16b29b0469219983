#include "tools/watermark/stamp/stamp_one.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kestcontext/context2d.h"
#include "kestimg/image.h"
#include "kestk/image_scene.h"
#include "kestk/view_render.h"
#include "kplat/settings.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/session/viewer_host.h"
#include "tools/watermark/stamp/pdf_overlay.h"
#include "tools/watermark/stamp/picture_header.h"
#include "tools/watermark/stamp/picture_output.h"

namespace wmtool {
namespace {

constexpr double kPointsPerInch = 72.0;

// The view options of one input: its scene and displayed file.
ViewOptions ViewFor(const StampJob& job, const ViewOptions& given) {
  ViewOptions view = given;
  view.file = BaseName(job.input);
  view.print = true;
  if (job.kind == InputKind::kPdf) {
    view.scene = SceneKindShowing(watermark::WMData::eViewDocument);
  } else {
    view.scene = SceneKindShowing(watermark::WMData::eViewImage);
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

  [[nodiscard]] bool Make(const ShownPageSize& size, std::string* pdf,
                          std::string* error) {
    const double w = std::round(size.width * dpi_ / kPointsPerInch);
    const double h = std::round(size.height * dpi_ / kPointsPerInch);
    const double max_side = kestcontext::Context2D::kMaxVectorSide;
    if (!(w <= max_side && h <= max_side)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "a page of %.6g x %.6g points is too large to stamp at "
                    "%g dpi (at most %u pixels a side)",
                    size.width, size.height, static_cast<double>(dpi_),
                    kestcontext::Context2D::kMaxVectorSide);
      *error = text;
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
    const kcore::ScopedTempFile removed(path);
    const bool ok =
        kestk::RenderViewToPdf(session_.view(), page, path, error) &&
        ReadLocalFile(path, UINT64_MAX, pdf, error);
    if (ok) made_.emplace(key, *pdf);
    return ok;
  }

 private:
  Session& session_;
  const float dpi_;
  std::map<std::pair<unsigned, unsigned>, std::string> made_;
};

[[nodiscard]] bool StampPdfInput(const StampJob& job, Session& session,
                                 float dpi, std::string* bytes,
                                 std::string* error) {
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

// The image scene of the session.
kcore::SmartPtr<kestk::ImageScene> ImageSceneOf(const Session& session) {
  kcore::SmartPtr<kestk::Scene> scene;
  if (!session.view().GetScene(scene)) return nullptr;
  return kcore::DynamicCast<kestk::ImageScene>(scene);
}

// Lays `layer` (32-bit, straight alpha, the picture's size) on `picture`
// (24 or 32 bits), over it or under it, in place: what the view's draw
// would give with the picture as its content between the two planes.
void Composite(const kestimg::Frame& layer, bool under,
               kestimg::Frame& picture) {
  const unsigned bytes = picture.GetBitsPerPixel() / 8;
  for (unsigned y = 0; y < picture.GetHeight(); ++y) {
    const unsigned char* l = layer.GetRow(y);
    unsigned char* p = picture.GetRow(y);
    for (unsigned x = 0; x < picture.GetWidth(); ++x, l += 4, p += bytes) {
      const unsigned la = l[3];
      if (la == 0) continue;  // most of the page
      const unsigned pa = bytes == 4 ? p[3] : 255;
      // Straight alpha: top over bottom.
      const unsigned char* top = under ? p : l;
      const unsigned char* bottom = under ? l : p;
      const unsigned ta = under ? pa : la;
      const unsigned ba = under ? la : pa;
      const unsigned bw = ba * (255 - ta);      // bottom's weight, x 255
      const unsigned out_a255 = ta * 255 + bw;  // out alpha, x 255
      if (out_a255 == 0) continue;
      unsigned char result[3];
      for (int c = 0; c < 3; ++c) {
        result[c] = static_cast<unsigned char>(
            (top[c] * ta * 255 + bottom[c] * bw + out_a255 / 2) / out_a255);
      }
      p[0] = result[0];
      p[1] = result[1];
      p[2] = result[2];
      if (bytes == 4) p[3] = static_cast<unsigned char>((out_a255 + 127) / 255);
    }
  }
}

[[nodiscard]] bool StampPictureInput(const StampJob& job, Session& session,
                                     const Options& options, std::string* bytes,
                                     std::string* error) {
  const kcore::SmartPtr<kestk::ImageScene> scene = ImageSceneOf(session);
  const kcore::SmartPtr<kestk::Image> shown =
      scene ? scene->GetPicture() : nullptr;
  const kcore::SmartPtr<kestimg::Image> pixels =
      shown ? shown->GetImageData() : nullptr;
  const kcore::SmartPtr<kestimg::Frame> picture =
      pixels ? pixels->GetFrame(0) : nullptr;
  if (!picture || picture->IsEmpty()) {
    *error = "the picture could not be loaded";
    return false;
  }
  const PictureHeader header = ReadPictureHeader(job.input);
  // A photo that its EXIF tags turn is stamped as it is shown, and written
  // so (its EXIF then says it is upright).
  const int orientation = job.kind == InputKind::kJpeg &&
                                  header.format == PictureHeader::Format::kJpeg
                              ? ExifOrientation(header.jpeg.exif)
                              : 1;
  const kcore::SmartPtr<kestimg::Frame> upright =
      Oriented(picture, orientation);
  if (!upright) {
    *error = "out of memory";
    return false;
  }
  const double density = PictureDpi(header);
  kestk::PageSetup page;
  page.width = upright->GetWidth();
  page.height = upright->GetHeight();
  page.dpi = density > 0 ? static_cast<float>(density) : options.view.dpi;
  page.transparent = true;
  if (!(page.dpi >= kestcontext::Context2D::kMinResolution &&
        page.dpi <= kestcontext::Context2D::kMaxResolution)) {
    page.dpi = options.view.dpi;
  }
  // The view draws the watermark alone, and it is laid on the picture
  // here: the same result as the view drawing the picture between the
  // planes (the picture fills the page exactly), without a page-sized copy
  // of the picture for the drawing and another for the result.
  scene->SetPicture(nullptr);
  const kcore::SmartPtr<kestimg::Image> layer = kestk::RenderViewToImage(
      session.view(), page, kestk::RenderMedium::kPaper, error);
  scene->SetPicture(shown);
  if (!layer) {
    *error = "cannot stamp a picture of " + std::to_string(page.width) + " x " +
             std::to_string(page.height) + " pixels: " + *error;
    return false;
  }
  // The session's picture is not drawn again: it may take the result.
  Composite(*layer->GetFrame(0), session.markup().IsUnderContent(), *upright);
  PictureOutput output;
  output.jpeg = job.kind == InputKind::kJpeg;
  output.input = &header;
  output.turned = upright.Get() != picture.Get();
  output.quality = options.stamp.quality;
  std::vector<std::string> left_out;
  const bool encoded = EncodePicture(*upright, output, bytes, &left_out, error);
  for (const std::string& line : left_out) Warn(job.input + ": " + line);
  return encoded;
}

}  // namespace

int StampOne(const StampJob& job, const Options& options,
             const Definition& definition) {
  Failure failure;
  const std::unique_ptr<Session> session =
      Session::Open(definition, ViewFor(job, options.view),
                    /*wait_for_images=*/true, &failure);
  if (!session) {
    // The session names a picture that cannot be loaded as the view's
    // background; here it is the input.
    const std::string background = ": cannot load the background picture: ";
    const size_t at = failure.message.find(background);
    if (at != std::string::npos) {
      failure.message.replace(at, background.size(),
                              ": cannot load the picture: ");
    }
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
