#ifndef TOOLS_WATERMARK_STAMP_PDF_OVERLAY_H_
#define TOOLS_WATERMARK_STAMP_PDF_OVERLAY_H_

#include <functional>
#include <string>

namespace wmtool {

// A page of a PDF document as a viewer shows it: its crop box (within its
// media box) scaled by its user unit, turned by its /Rotate. Points.
struct ShownPageSize {
  double width = 0;
  double height = 0;
};

// Makes the stamp for pages shown at `size`: the bytes of a PDF document
// whose first page, drawn at that size (its media box may differ by the
// rounding of a page in whole pixels), is laid on them. Returns false with
// a one-line reason in `error`.
using StampMaker = std::function<bool(const ShownPageSize& size,
                                      std::string* pdf, std::string* error)>;

// Where the stamp goes.
enum class StampPlane {
  kOver,   // over the page's content
  kUnder,  // under it
};

// Stamps every page of the PDF document at `input` and puts the new
// document into `out`. The stamp of a page comes from `make_stamp` (called
// once per distinct shown size) and is placed as one form XObject that
// fills the page's crop box, upright as the page is shown; the page's own
// content, resources, annotations and the document's other objects are
// kept. Returns false, with `out` empty and a one-line reason (without the
// path) in `error`, for a file that is not a PDF, is damaged (anything the
// reader had to repair is refused, so that nothing is lost silently), is
// encrypted, has a page without area or too large, or when a stamp cannot
// be made. Never throws.
// The PDF work (on qpdf's library) is a module of its own,
// libwatermark_pdf.so in the modules folder below the plug-in's
// (libwatermark/VERSION/), loaded on the first PDF input, so
// that a command that stamps no PDF never loads qpdf and what it needs. When
// the module cannot be loaded, StampPdf fails and says why.
[[nodiscard]] bool StampPdf(const std::string& input,
                            const StampMaker& make_stamp, StampPlane plane,
                            std::string* out, std::string* error);

// What the module gives: StampPdf's work, returned by its entry point, the
// C function named kPdfStamperEntry, which takes nothing.
using StampPdfFunction = bool (*)(const std::string& input,
                                  const StampMaker& make_stamp,
                                  StampPlane plane, std::string* out,
                                  std::string* error);
constexpr char kPdfStamperEntry[] = "WatermarkPdfStamper";

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_OVERLAY_H_
