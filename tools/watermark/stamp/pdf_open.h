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

// Opens `source` after checking its size against `opening`'s byte limit.
// Throws PdfFailure, or qpdf's exception (DescribePdfException tells it),
// for a document that cannot be read, is over the limit, or is encrypted;
// anything the reader had to repair counts as damage (see CheckUndamaged).
std::unique_ptr<QPDF> OpenPdf(const PdfSource& source,
                              const PdfOpening& opening);

// The document's pages, after checking the page count it states and then
// the pages it has against `opening`'s page limit. Throws PdfFailure.
std::vector<QPDFPageObjectHelper> PagesOf(QPDF& pdf, const PdfOpening& opening);

// Throws PdfFailure naming the first of the reader's warnings (what it had
// to repair or could not read) when there is one.
void CheckUndamaged(QPDF& pdf);

// The one-line reason of a failure that a call into qpdf threw.
std::string DescribePdfException(const std::exception& e);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_OPEN_H_
