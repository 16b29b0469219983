#ifndef TOOLS_WATERMARK_STAMP_PDF_STAMPER_H_
#define TOOLS_WATERMARK_STAMP_PDF_STAMPER_H_

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wmtool {

// Putting stamps on PDF documents and taking ours off again. The work is
// done by a module of its own (libwatermark_pdf.so in the modules folder
// below the plug-in's, libwatermark/VERSION/; the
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

// One drawing that the stamps of a document are made of. Every stamped
// page shows the part shared by the pages of its size and, when the stamp
// has parts of pages (PdfStampSettings::page_parts), its own part over it.
struct StampPart {
  ShownPageSize size;
  // 0 for the part shared by every page of `size`; else the page (from 1)
  // whose own part this is.
  int page = 0;
  // The document's page count.
  int pages = 0;
};

// Draws `parts` into `pdf`: the bytes of a PDF document whose page i,
// drawn at part i's size (its media box may differ by the rounding of a
// page in whole pixels), is laid on the pages part i is for. Parts of
// pages are asked for several at a time (what their drawings share, a
// font, is then in the document once). Returns false with a one-line
// reason in `error`.
using StampMaker = std::function<bool(const std::vector<StampPart>& parts,
                                      std::string* pdf, std::string* error)>;

// Where the stamp goes.
enum class StampPlane {
  kOver,   // over the page's content
  kUnder,  // under it
};

// What is done with a document that carries a digital signature.
enum class SignedDocuments {
  // It is refused, with the names of its signature fields.
  kRefuse,
  // The stamp is appended as an incremental update (the document's bytes
  // stay as they were, in front), drawn by a watermark annotation on each
  // page, which signatures that are not certifications allow; a document
  // certified without annotations allowed is refused.
  kKeep,
  // The document is rewritten as any other, which invalidates its
  // signatures; a warning names each.
  kBreak,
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
  // Appends `size` bytes of the open file `fd` from `offset`; by default
  // read and handed to Write, a piece at a time.
  virtual bool WriteFrom(int fd, uint64_t offset, uint64_t size);
  // Why the last Write failed, for messages; may be empty.
  virtual std::string Error() const { return ""; }
};

inline bool ByteSink::WriteFrom(int fd, uint64_t offset, uint64_t size) {
  char chunk[1 << 16];
  while (size > 0) {
    const size_t want =
        size < sizeof chunk ? static_cast<size_t>(size) : sizeof chunk;
    const ssize_t n = ::pread(fd, chunk, want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !Write(chunk, static_cast<size_t>(n))) return false;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

// How a document is opened: its password and the limits it must keep.
struct PdfOpening {
  // The user or owner password, for an encrypted document; empty for
  // none (a document with an owner password only opens without one).
  std::string password;
  // The largest document, in bytes, and the most pages (the loader's
  // max_document_bytes and max_document_pages).
  uint64_t max_bytes = UINT64_MAX;
  uint64_t max_pages = UINT64_MAX;
};

struct PdfStampSettings {
  PdfOpening opening;
  StampMaker make_stamp;
  // Whether pages have parts of their own (make_stamp is then also asked
  // for the part of every stamped page, with its number).
  bool page_parts = false;
  StampPlane plane = StampPlane::kOver;
  // The pages stamped, in qpdf's page range syntax ("1,3-z", "r1",
  // "1-z:odd"; a range that starts with ':' applies to every page); empty
  // for every page.
  std::string pages;
  // Keeps the stamps of ours already on the pages; otherwise they are
  // replaced.
  bool add = false;
  SignedDocuments signatures = SignedDocuments::kRefuse;
};

struct PdfResult {
  // A one-line reason when the call failed (without the document's name).
  std::string error;
  // One line each, for things the caller should hear of though the call
  // succeeded.
  std::vector<std::string> warnings;
};

// Stamps the pages of `source` that `settings` selects and writes the new
// document to `out` as it is made. Each stamped page gets its stamp parts
// (made through make_stamp, the shared part once per shown size) as form
// XObjects that fill its crop box, upright as the page is shown, in one
// marked-content sequence tagged as a pagination artifact of subtype
// watermark; the forms carry our mark in their page-piece dictionary. The
// page's own content, resources, annotations and the document's other
// objects and encryption are kept.
//
// Returns false with a one-line reason in `result->error` for a document
// that cannot be read, is damaged (anything the reader had to repair is
// refused, so that nothing is lost silently), is over a limit, needs a
// password it was not given (or a wrong one), is signed (as
// `settings.signatures` says), has a page without area or too large, when
// the page range does not fit the document, a stamp cannot be made, or
// `out` fails. What was written to `out` before a failure is to be thrown
// away.
bool StampPdf(const PdfSource& source, const PdfStampSettings& settings,
              ByteSink& out, PdfResult* result);

// Takes the stamps of ours off `source` and writes the document to `out`:
// when the document ends in updates of ours (stamps that kept its
// signatures), its bytes before them, exactly; else the document
// rewritten without our marks (refused for a signed document unless
// `break_signatures`, which warns per signature). A document without a
// stamp of ours is written as it is, with a warning. Failures as for
// StampPdf.
bool UnstampPdf(const PdfSource& source, const PdfOpening& opening,
                bool break_signatures, ByteSink& out, PdfResult* result);

// What the module gives: the two calls above, returned by its entry point,
// the C function named kPdfModuleEntry, which takes nothing.
struct PdfModuleCalls {
  // sizeof(PdfModuleCalls) of the module's build, checked by the loader.
  size_t size;
  bool (*stamp)(const PdfSource& source, const PdfStampSettings& settings,
                ByteSink& out, PdfResult* result);
  bool (*unstamp)(const PdfSource& source, const PdfOpening& opening,
                  bool break_signatures, ByteSink& out, PdfResult* result);
};
constexpr char kPdfModuleEntry[] = "WatermarkPdfModule";

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_STAMPER_H_
