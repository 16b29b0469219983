#ifndef TOOLS_WATERMARK_STAMP_PDF_INCREMENTAL_H_
#define TOOLS_WATERMARK_STAMP_PDF_INCREMENTAL_H_

#include <cstdint>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {

// An object of the document written again in an update: its number and
// generation and what it holds now (a direct object).
struct ChangedObject {
  QPDFObjGen id;
  QPDFObjectHandle now;
};

// An incremental update: the first `length` bytes of `source` (the
// document that `pdf` read), then `changed` (objects of the document,
// written again under their own numbers) and `added` (objects new to the
// document, made in `scratch`, numbered from the document's trailer /Size
// on), then a cross-reference section in the form of the document's last
// one (a table or a stream) and its trailer: /Prev at the last section,
// /Size grown, the document's /Root, /Info, /Encrypt and /ID, and our key
// with `length`, which tells where the document before the update ends
// (LengthBeforeOurUpdates). In an encrypted document, the strings and
// streams written are encrypted with its key as its own are. Objects that
// `added` or `changed` refer to must be in `added` or in the document.
// Written to `out` as it is made. New objects are made in a QPDF of their
// own because qpdf numbers a new object of a document only after reading
// every object it has, which would make the update cost what the whole
// document costs. Throws PdfFailure, or qpdf's exception.
void WriteIncrementalUpdate(QPDF& pdf, QPDF& scratch, const PdfSource& source,
                            uint64_t length,
                            const std::vector<ChangedObject>& changed,
                            const std::vector<QPDFObjectHandle>& added,
                            ByteSink& out);

// The document in the first `*length` bytes of `source` without the
// updates of ours at its end, opened (OpenPdf); `*length` becomes where it
// ends (unchanged when its last section is not ours).
std::unique_ptr<QPDF> OpenWithoutOurUpdates(const PdfSource& source,
                                            uint64_t* length,
                                            const PdfOpening& opening);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_INCREMENTAL_H_
