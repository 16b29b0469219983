#ifndef TOOLS_WATERMARK_STAMP_PDF_OPEN_H_
#define TOOLS_WATERMARK_STAMP_PDF_OPEN_H_

#include <cstdint>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {

// The size of `source` in bytes. Throws PdfFailure when a file cannot be
// looked at.
uint64_t SourceSize(const PdfSource& source);

// Reads `size` bytes of `source` from `offset` into `out`, appending.
// Throws PdfFailure when they cannot be read.
void ReadSource(const PdfSource& source, uint64_t offset, size_t size,
                std::string* out);

// Copies the first `size` bytes of `source` to `out`. Throws PdfFailure
// when they cannot be read or `out` fails.
void CopySource(const PdfSource& source, uint64_t size, ByteSink& out);

// Opens the first `length` bytes of `source` (a whole document, or one
// without the updates after it) with `opening`'s password, after checking
// `length` against its byte limit. Throws PdfFailure, or qpdf's exception
// (DescribePdfException tells it), for a document that cannot be read, is
// over the limit, or needs a password it was not given or a wrong one;
// anything the reader had to repair counts as damage (see CheckUndamaged).
std::unique_ptr<QPDF> OpenPdf(const PdfSource& source, uint64_t length,
                              const PdfOpening& opening);

// The document's pages, after checking the page count it states and then
// the pages it has against `opening`'s page limit. Throws PdfFailure.
std::vector<QPDFPageObjectHelper> PagesOf(QPDF& pdf, const PdfOpening& opening);

// Throws PdfFailure naming the first of the reader's warnings (what it had
// to repair or could not read) when there is one.
void CheckUndamaged(QPDF& pdf);

// The one-line reason of a failure that a call into qpdf threw.
std::string DescribePdfException(const std::exception& e,
                                 const PdfOpening& opening);

// The fully qualified names of the document's signed signature fields,
// in the order of its form's fields.
std::vector<std::string> SignedFields(QPDF& pdf);

// The changes a certification signature allows (its DocMDP permissions:
// 1 none, 2 filling in forms and signing, 3 also annotations); 0 for a
// document that is not certified.
int CertificationPermissions(QPDF& pdf);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_OPEN_H_
