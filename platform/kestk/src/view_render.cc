/*
 * Renders a View to PNG images, PDF documents and SVG documents, in memory or written to files.
 * Each function builds a pipeline from the PageSetup, creates a context of the matching kind,
 * calls View::Draw, and then takes the result from the context. Failures return false or null and
 * put a reason into the optional error string. PDF output always uses the paper medium. PNG files
 * always use the screen medium.
 */
#include "kestk/view_render.h"

#include <cstdio>
#include <memory>

#include "kcore/file_system.h"
#include "kestcontext/context2d.h"
#include "kestk/view.h"

namespace kestk {
namespace {

void SetError(std::string* error, const std::string& text) {
  // A null pointer means the caller does not want the text.
  if (error != nullptr) *error = text;
}

// The reason a context could not be made for `page`.
std::string BadPage(const PageSetup& page) {
  // snprintf cuts the message to 127 characters if needed.
  char text[128];
  std::snprintf(text, sizeof(text),
                "cannot make a page of %u x %u pixels at %g dpi", page.width,
                page.height, static_cast<double>(page.dpi));
  return text;
}

// Renders into a new vector document (PDF or SVG) written to `path`.
[[nodiscard]] bool RenderToVector(View& view, const PageSetup& page,
                                  RenderMedium medium, const std::string& path,
                                  bool pdf, std::string* error) {
  if (path.empty()) {
    SetError(error, "no output file named");
    return false;
  }
  std::unique_ptr<kestcontext::Context2D> context =
      pdf ? kestcontext::Context2D::CreatePdf(path, page.width, page.height,
                                              page.dpi)
          : kestcontext::Context2D::CreateSvg(path, page.width, page.height,
                                              page.dpi);
  if (!context) {
    SetError(error, path + ": " + BadPage(page));
    return false;
  }
  try {
    // Draw's result is not checked, so a context that cannot draw still goes on to Finish.
    view.Draw(MakePipeline(page, medium), *context, PageFillOf(page));
  } catch (...) {
    context->Discard();  // half a page is never written
    throw;
  }
  std::string reason;
  if (!context->Finish(&reason)) {
    // When the context gives no reason, a generic one naming the path is used.
    SetError(error, reason.empty() ? path + ": cannot write the file" : reason);
    return false;
  }
  return true;
}

}  // namespace

View::PageFill PageFillOf(const PageSetup& page) {
  // A transparent page is left unfilled, and any other page is filled white.
  return page.transparent ? View::PageFill::kNone : View::PageFill::kWhite;
}

kgeom::Pipeline MakePipeline(const PageSetup& page, RenderMedium medium) {
  kgeom::Pipeline pipeline;
  pipeline.SetWindowSize(page.width, page.height);
  pipeline.SetResolution(page.dpi);
  // Paper makes View draw printed markups in print mode and disables picking. The print size
  // equals the page size.
  if (medium == RenderMedium::kPaper) {
    pipeline.SetPrinting(true);
    pipeline.SetPrintSize(page.width, page.height);
    pipeline.SetPrintOffset(page.print_offset_x, page.print_offset_y);
  }
  return pipeline;
}

kcore::SmartPtr<kestimg::Image> RenderViewToImage(View& view,
                                                  const PageSetup& page,
                                                  RenderMedium medium,
                                                  std::string* error) {
  std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateImage(page.width, page.height, page.dpi);
  if (!context) {
    SetError(error, BadPage(page));
    return nullptr;
  }
  view.Draw(MakePipeline(page, medium), *context, PageFillOf(page));
  kcore::SmartPtr<kestimg::Image> image = context->ToImage();
  // The context was made, so a missing image is reported as a lack of memory.
  if (!image) SetError(error, "out of memory");
  return image;
}

bool RenderViewToPng(View& view, const PageSetup& page, const std::string& path,
                     std::string* error) {
  if (path.empty()) {
    SetError(error, "no output file named");
    return false;
  }
  std::string reason;
  std::string bytes;
  // Encoding errors get the path as a prefix. Write errors from WriteFileAtomically go to `error`
  // as they are.
  if (!EncodeViewAsPng(view, page, RenderMedium::kScreen, &bytes, &reason)) {
    SetError(error, path + ": " + reason);
    return false;
  }
  return kcore::FileSystem::WriteFileAtomically(path, bytes, error);
}

bool EncodeViewAsPng(View& view, const PageSetup& page, RenderMedium medium,
                     std::string* bytes, std::string* error) {
  // `bytes` must not be null. It is emptied first, so on failure it stays empty.
  bytes->clear();
  std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateImage(page.width, page.height, page.dpi);
  if (!context) {
    SetError(error, BadPage(page));
    return false;
  }
  view.Draw(MakePipeline(page, medium), *context, PageFillOf(page));
  return context->EncodePng(bytes, error);
}

bool RenderViewToPdf(View& view, const PageSetup& page, const std::string& path,
                     std::string* error) {
  return RenderToVector(view, page, RenderMedium::kPaper, path, /*pdf=*/true,
                        error);
}

bool EncodeViewAsPdf(View& view, const PageSetup& page, std::string* bytes,
                     std::string* error) {
  return EncodeViewPagesAsPdf(view, {page}, nullptr, bytes, error);
}

bool EncodeViewPagesAsPdf(View& view, const std::vector<PageSetup>& pages,
                          const std::function<void(size_t index)>& before_page,
                          std::string* bytes, std::string* error) {
  bytes->clear();
  if (pages.empty()) {
    SetError(error, "no pages to draw");
    return false;
  }
  std::unique_ptr<kestcontext::Context2D> context;
  for (size_t i = 0; i < pages.size(); ++i) {
    const PageSetup& page = pages[i];
    // Every page has the first one's resolution: the document has one.
    const bool started =
        i == 0 ? (context = kestcontext::Context2D::CreatePdfInMemory(
                      page.width, page.height, page.dpi)) != nullptr
               : page.dpi == pages[0].dpi &&
                     context->StartPage(page.width, page.height);
    if (!started) {
      SetError(error, BadPage(page));
      return false;
    }
    // The hook runs after the page exists and before it is drawn, with the page's index.
    if (before_page) before_page(i);
    view.Draw(MakePipeline(page, RenderMedium::kPaper), *context,
              PageFillOf(page));
  }
  return context->FinishInto(bytes, error);
}

bool RenderViewToSvg(View& view, const PageSetup& page, RenderMedium medium,
                     const std::string& path, std::string* error) {
  return RenderToVector(view, page, medium, path, /*pdf=*/false, error);
}

}  // namespace kestk
