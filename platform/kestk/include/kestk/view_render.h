#ifndef KESTK_VIEW_RENDER_H_
#define KESTK_VIEW_RENDER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kestimg/image.h"
#include "kestk/view.h"
#include "kgeom/pipeline.h"

namespace kestk {

// One-call rendering of a view (View::Draw) to a file or to pixels in
// memory, for the platform's user: the command-line viewer and tests. Each
// call makes the pipeline and the 2D context of one page, draws the view
// on the viewer thread, and writes the result.
//
// Files are written whole or not at all: the output goes to a temporary
// file in the target's folder, which replaces the target in one step once
// it is complete. On failure the target is left as it was (or absent).

// Where a page is shown.
enum class RenderMedium {
  kScreen,  // a window: visible markups, selections highlighted
  kPaper,   // a printed page: markups whose print condition is kPrinted
};

// The page: its size in device pixels and resolution in dots per inch. On
// paper the page is the printable area, and the print offset (the area's
// distance from the paper's top-left corner, in pixels) is handed to the
// markups through the pipeline; the output holds the printable area only.
// With `transparent` the page is not painted white first (View::PageFill):
// a PNG keeps the alpha of what is drawn, and a PDF or SVG page has no
// background, so the output can be laid over another page.
struct PageSetup {
  unsigned width = 0;
  unsigned height = 0;
  float dpi = 96.0f;
  unsigned print_offset_x = 0;
  unsigned print_offset_y = 0;
  bool transparent = false;
};

// The page fill of a draw of `page`.
View::PageFill PageFillOf(const PageSetup& page);

// The pipeline of a draw of `page` on `medium`: on screen the window is the
// page; on paper the pipeline prints, its print size is the page, its
// window size too, and its print offset is the page's.
kgeom::Pipeline MakePipeline(const PageSetup& page, RenderMedium medium);

// Renders `view` as the screen shows it into a PNG file (8-bit RGB when
// every pixel of the page is opaque, else RGBA; EncodeViewAsPng).
// Returns false, with a one-line reason naming the path in `error` when
// given, when the page is empty or too large (kestcontext::Context2D's
// limits), the resolution is out of range, or the file cannot be written.
[[nodiscard]] bool RenderViewToPng(View& view, const PageSetup& page,
                                   const std::string& path,
                                   std::string* error = nullptr);

// Renders `view` for `medium` as the bytes of a PNG file in `bytes`,
// encoded straight from the drawing surface without a copy of the page
// (kestcontext::Context2D::EncodePng): 8-bit RGB when every pixel is opaque,
// else 8-bit RGBA. Failures as for RenderViewToImage, or when memory runs
// out while encoding; `bytes` is then empty.
[[nodiscard]] bool EncodeViewAsPng(View& view, const PageSetup& page,
                                   RenderMedium medium, std::string* bytes,
                                   std::string* error = nullptr);

// Renders `view` as it prints into a one-page PDF file. Failures as for
// RenderViewToPng.
[[nodiscard]] bool RenderViewToPdf(View& view, const PageSetup& page,
                                   const std::string& path,
                                   std::string* error = nullptr);

// Renders `view` as it prints into the bytes of a one-page PDF document in
// `bytes`, made in memory. Failures as for RenderViewToImage, or when the
// document cannot be made; `bytes` is then empty.
bool EncodeViewAsPdf(View& view, const PageSetup& page, std::string* bytes,
                     std::string* error = nullptr);

// Renders `view` as it prints onto each of `pages` in turn, a page of one
// PDF document made in memory, into `bytes`: what several drawings share
// (a font, a picture) is in the document once. `before_page(i)` runs
// before page i is drawn, so that the caller can change what the view
// shows. Failures as for EncodeViewAsPdf (none for an empty `pages`);
// `bytes` is then empty.
bool EncodeViewPagesAsPdf(View& view, const std::vector<PageSetup>& pages,
                          const std::function<void(size_t index)>& before_page,
                          std::string* bytes, std::string* error = nullptr);

// Renders `view` for `medium` into an SVG file. Failures as for
// RenderViewToPng.
[[nodiscard]] bool RenderViewToSvg(View& view, const PageSetup& page,
                                   RenderMedium medium, const std::string& path,
                                   std::string* error = nullptr);

// Renders `view` for `medium` into a raster image of one 32-bit frame (R, G,
// B, A bytes, rows from the top). Null, with a reason in `error` when given,
// for a page that cannot be made.
kcore::SmartPtr<kestimg::Image> RenderViewToImage(View& view,
                                                  const PageSetup& page,
                                                  RenderMedium medium,
                                                  std::string* error = nullptr);

}  // namespace kestk

#endif  // KESTK_VIEW_RENDER_H_
