#ifndef TOOLS_WATERMARK_STAMP_PDF_STAMP_FORMS_H_
#define TOOLS_WATERMARK_STAMP_PDF_STAMP_FORMS_H_

#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <utility>
#include <vector>

#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {

// A stamp in the document: a form XObject and the size of its own
// space (its bounding box), which PlacementMatrix lays over a page.
struct StampForm {
  QPDFObjectHandle form;
  double width = 0;
  double height = 0;
};

// The stamps of one document, drawn by `make_stamp` as they are needed
// and taken into the document as form XObjects. A drawn stamp is read,
// copied into the document and let go of at once: what stays is its form
// and resources there, written with the document. Resources that stamps
// share (a font, a picture: equal dictionaries and equal data) are kept
// once. The stamp of each shown size is drawn once; the form of each size
// is remembered (its handle only: the form lives in the document).
class StampForms {
 public:
  // `pdf` and `make_stamp` must outlive this object.
  StampForms(QPDF& pdf, const StampMaker& make_stamp);
  StampForms(const StampForms&) = delete;
  StampForms& operator=(const StampForms&) = delete;

  // The stamp of pages shown at `size`. Throws PdfFailure when it cannot
  // be made.
  const StampForm& Shared(const ShownPageSize& size);

 private:
  StampForm Import(const StampPart& part);
  QPDFObjectHandle Copy(QPDFObjectHandle foreign);
  QPDFObjectHandle CopyIndirect(QPDFObjectHandle foreign);
  QPDFObjectHandle Keep(const std::string& key, QPDFObjectHandle object);

  QPDF& pdf_;
  const StampMaker& make_stamp_;
  std::map<std::pair<double, double>, StampForm> shared_;
  // Objects copied in, by what they hold (see Keep).
  std::map<std::string, QPDFObjectHandle> kept_;
  // While a part is copied: its objects already copied, and those being
  // copied (to refuse a loop).
  std::map<QPDFObjGen, QPDFObjectHandle> copied_;
  std::map<QPDFObjGen, bool> copying_;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_STAMP_FORMS_H_
