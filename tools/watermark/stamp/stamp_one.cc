#include "tools/watermark/stamp/stamp_one.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestcontext/context2d.h"
#include "kestimg/image.h"
#include "kestk/image_scene.h"
#include "kestk/view_render.h"
#include "kplat/settings.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/session.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/session/viewer_host.h"
#include "tools/watermark/stamp/page_variables.h"
#include "tools/watermark/stamp/pdf_stamper.h"
#include "tools/watermark/stamp/picture_header.h"
#include "tools/watermark/stamp/picture_output.h"
#include "tools/watermark/stamp/stamp_output.h"

namespace wmtool {
namespace {

constexpr double kPointsPerInch = 72.0;

// The view options of one input: its scene and displayed file.
ViewOptions ViewFor(const StampJob& job, const ViewOptions& given) {
  ViewOptions view = given;
  view.file = IsStandardStream(job.input) ? "" : BaseName(job.input);
  view.print = true;
  if (job.kind == InputKind::kPdf) {
    view.scene = SceneKindShowing(watermark::WMData::eViewDocument);
  } else {
    view.scene = SceneKindShowing(watermark::WMData::eViewImage);
    view.background = job.path;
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
         watermark::WMData::GetSectionName(session.page_type()) +
         " page is empty, so nothing is stamped on it");
  }
}

// The page of the session's view shown at `size` (points) at `dpi`, in
// whole pixels. Returns false with a one-line reason in `error` when it is
// too large.
bool PageOfSize(const ShownPageSize& size, float dpi, kestk::PageSetup* page,
                std::string* error) {
  const double w = std::round(size.width * dpi / kPointsPerInch);
  const double h = std::round(size.height * dpi / kPointsPerInch);
  const double max_side = kestcontext::Context2D::kMaxVectorSide;
  if (!(w <= max_side && h <= max_side)) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "a page of %.6g x %.6g points is too large to stamp at "
                  "%g dpi (at most %u pixels a side)",
                  size.width, size.height, static_cast<double>(dpi),
                  kestcontext::Context2D::kMaxVectorSide);
    *error = text;
    return false;
  }
  page->width = static_cast<unsigned>(std::max(1.0, w));
  page->height = static_cast<unsigned>(std::max(1.0, h));
  page->dpi = dpi;
  page->transparent = true;
  return true;
}

// Draws `parts` of the stamp, a page each, into one PDF document: the
// session's view as it prints, showing the part each is (`variables`).
bool DrawStampParts(Session& session, PageVariables& variables, float dpi,
                    const std::vector<StampPart>& parts, std::string* pdf,
                    std::string* error) {
  std::vector<kestk::PageSetup> pages(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!PageOfSize(parts[i].size, dpi, &pages[i], error)) return false;
  }
  return kestk::EncodeViewPagesAsPdf(
      session.view(), pages,
      [&](size_t i) {
        const StampPart& part = parts[i];
        if (part.page == 0) {
          variables.ShowShared(part.pages);
        } else {
          variables.ShowPage(part.page, part.pages);
        }
      },
      pdf, error);
}

void WarnAll(const StampJob& job, const PdfResult& result) {
  for (const std::string& warning : result.warnings) {
    Warn(job.shown + ": " + warning);
  }
}

bool StampPdfInput(const StampJob& job, Session& session,
                   const Options& options, const PdfOpening& opening,
                   StampOutput& out, std::string* error) {
  PageVariables variables(session.markup(), session.page_type());
  PdfStampSettings settings;
  settings.opening = opening;
  settings.page_parts = variables.HasPageParts();
  settings.plane = session.markup().IsUnderContent() ? StampPlane::kUnder
                                                     : StampPlane::kOver;
  settings.pages = options.stamp.pages;
  settings.add = options.stamp.add;
  settings.signatures = options.stamp.keep_signatures ? SignedDocuments::kKeep
                        : options.stamp.break_signatures
                            ? SignedDocuments::kBreak
                            : SignedDocuments::kRefuse;
  const float dpi = options.view.dpi;
  settings.make_stamp = [&](const std::vector<StampPart>& parts,
                            std::string* pdf, std::string* reason) {
    return DrawStampParts(session, variables, dpi, parts, pdf, reason);
  };
  PdfSource source;
  source.path = job.path;
  PdfResult result;
  const bool stamped = StampPdf(source, settings, out, &result);
  WarnAll(job, result);
  if (!stamped) *error = result.error;
  return stamped;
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
  // A picture is a page of its own.
  PageVariables variables(session.markup(), session.page_type());
  variables.ShowWhole(1, 1);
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
  const PictureHeader header = ReadPictureHeader(job.path);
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
  for (const std::string& line : left_out) Warn(job.shown + ": " + line);
  return encoded;
}

}  // namespace

bool PdfOpeningOf(const Options& options, PdfOpening* opening,
                  std::string* error) {
  const kestloader::LoaderOptions limits = ViewerHost::LoaderSettings();
  opening->max_bytes = limits.max_document_bytes;
  opening->max_pages = limits.max_document_pages;
  opening->password = options.stamp.password.value_or("");
  const std::string& file = options.stamp.password_file;
  if (file.empty()) return true;
  // A password is a line, and a file of it is small.
  constexpr uint64_t kMaxPasswordFileBytes = 4096;
  std::string bytes;
  if (!ReadLocalFile(file, kMaxPasswordFileBytes, &bytes, error)) {
    *error = file + ": cannot read the password: " + *error;
    return false;
  }
  opening->password = bytes.substr(0, bytes.find_first_of("\r\n"));
  return true;
}

int StampOne(const StampJob& job, const Options& options,
             const PdfOpening& opening, const Definition& definition) {
  StampOutput output;
  std::string error;
  if (!output.Open(job.output, &error)) return Report(kExitUsage, error);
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
  WarnWhenNothingPrints(*session, job.shown);
  bool stamped = false;
  if (job.kind == InputKind::kPdf) {
    stamped = StampPdfInput(job, *session, options, opening, output, &error);
  } else {
    std::string bytes;
    stamped = StampPictureInput(job, *session, options, &bytes, &error);
    if (stamped && !output.Write(bytes.data(), bytes.size())) {
      return Report(kExitUsage, output.Error());
    }
  }
  if (!stamped) return Report(kExitUsage, job.shown + ": " + error);
  if (!output.Commit(&error)) return Report(kExitUsage, error);
  return kExitOk;
}

int UnstampOne(const StampJob& job, const Options& options,
               const PdfOpening& opening) {
  if (job.kind != InputKind::kPdf) {
    return Report(kExitUsage, job.shown +
                                  ": a stamp on a picture is part of its "
                                  "pixels and cannot be taken off");
  }
  StampOutput output;
  std::string error;
  if (!output.Open(job.output, &error)) return Report(kExitUsage, error);
  PdfSource source;
  source.path = job.path;
  PdfResult result;
  const bool unstamped = UnstampPdf(
      source, opening, options.stamp.break_signatures, output, &result);
  WarnAll(job, result);
  if (!unstamped) return Report(kExitUsage, job.shown + ": " + result.error);
  if (!output.Commit(&error)) return Report(kExitUsage, error);
  return kExitOk;
}

}  // namespace wmtool
