#ifndef TOOLS_WATERMARK_STAMP_PDF_STAMPER_H_
#define TOOLS_WATERMARK_STAMP_PDF_STAMPER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wmtool {

// Putting stamps on PDF documents. The work is
// done by a module of its own (libwatermark_pdf.so beside the plug-in, the
// only code on qpdf), loaded on the first call, so that a command that
// stamps no PDF never loads qpdf and what it needs; when the module cannot
// be loaded, the calls fail and say why. Nothing here keeps state from one
// call to the next: a long-running process may call them for one document
// after another (one at a time per thread). None throws.

// A page of a PDF document as a viewer shows it: its crop box (within its
// media box) scaled by its user unit, turned by its /Rotate. Points.
struct ShownPageSize {
  double width = 0;
  double height = 0;
};

// One drawing that the stamps of a document are made of: the stamp of the
// pages shown at `size`.
struct StampPart {
  ShownPageSize size;
};

// Draws `part` into `pdf`: the bytes of a PDF document whose first page,
// drawn at the part's size (its media box may differ by the rounding of a
// page in whole pixels), is laid on the page. Returns false with a
// one-line reason in `error`.
using StampMaker = std::function<bool(const StampPart& part, std::string* pdf,
                                      std::string* error)>;

// Where the stamp goes.
enum class StampPlane {
  kOver,   // over the page's content
  kUnder,  // under it
};

// A document given to the calls: a local file, or bytes in memory.
struct PdfSource {
  std::string path;                    // when `bytes` is null
  const std::string* bytes = nullptr;  // not owned; outlives the call
};

// Receives the output as it is written. Returns false when it cannot take
// it (the call then fails with its `error`).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const char* data, size_t size) = 0;
  // Why the last Write failed, for messages; may be empty.
  virtual std::string Error() const { return ""; }
};

// How a document is opened: the limits it must keep.
struct PdfOpening {
  // The largest document, in bytes, and the most pages (the loader's
  // max_document_bytes and max_document_pages).
  uint64_t max_bytes = UINT64_MAX;
  uint64_t max_pages = UINT64_MAX;
};

struct PdfStampSettings {
  PdfOpening opening;
  StampMaker make_stamp;
  StampPlane plane = StampPlane::kOver;
};

struct PdfResult {
  // A one-line reason when the call failed (without the document's name).
  std::string error;
  // One line each, for things the caller should hear of though the call
  // succeeded.
  std::vector<std::string> warnings;
};

// Stamps every page of `source` and writes the new document to `out` as
// it is made. Each page gets the stamp of its shown size (made through
// make_stamp, once per size) as a form XObject that fills its crop box,
// upright as the page is shown. The page's own content, resources,
// annotations and the document's other objects are kept.
//
// Returns false with a one-line reason in `result->error` for a document
// that cannot be read, is damaged (anything the reader had to repair is
// refused, so that nothing is lost silently), is over a limit, is
// encrypted, has a page without area or too large, when a stamp cannot be
// made, or `out` fails. What was written to `out` before a failure is to
// be thrown away.
bool StampPdf(const PdfSource& source, const PdfStampSettings& settings,
              ByteSink& out, PdfResult* result);

// What the module gives: the call above, returned by its entry point, the
// C function named kPdfModuleEntry, which takes nothing.
struct PdfModuleCalls {
  // sizeof(PdfModuleCalls) of the module's build, checked by the loader.
  size_t size;
  bool (*stamp)(const PdfSource& source, const PdfStampSettings& settings,
                ByteSink& out, PdfResult* result);
};
constexpr char kPdfModuleEntry[] = "WatermarkPdfModule";

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_STAMPER_H_
