#ifndef TOOLS_WATERMARK_STAMP_PDF_STAMP_FORMS_H_
#define TOOLS_WATERMARK_STAMP_PDF_STAMP_FORMS_H_

#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <utility>
#include <vector>

#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {

// A stamp part in the document: a form XObject and the size of its own
// space (its bounding box), which PlacementMatrix lays over a page.
struct StampForm {
  QPDFObjectHandle form;
  double width = 0;
  double height = 0;
};

// The stamp parts of one document, drawn by `make_stamp` as they are
// needed and taken into the document as form XObjects. A drawn part is
// read, copied into the document and let go of at once: what stays is its
// form and resources there, written with the document. Resources that
// parts share (a font, a picture: equal dictionaries and equal data) are
// kept once. The shared part of each shown size is drawn once; the form
// of each size is remembered (its handle only: the form lives in the
// document).
class StampForms {
 public:
  // `pdf` and `make_stamp` must outlive this object. `pages`: the
  // document's page count, handed to every part.
  StampForms(QPDF& pdf, const StampMaker& make_stamp, int pages);
  StampForms(const StampForms&) = delete;
  StampForms& operator=(const StampForms&) = delete;

  // The pages that will be stamped, in the order they will be (each
  // page's number, from 1, and shown size): their shared parts are drawn
  // kBatch sizes at a time, and with `page_parts` their own parts too.
  void Plan(std::vector<std::pair<int, ShownPageSize>> pages, bool page_parts);

  // The part shared by pages shown at `size`, drawn (with those of the next
  // planned sizes) when it is first asked for. Throws PdfFailure when it
  // cannot be made.
  const StampForm& Shared(const ShownPageSize& size);
  // The own part of page `page`, one of those planned: drawn with the
  // parts of the next planned pages, up to kBatch of them, whose forms are
  // kept until a page beyond them is asked for. Throws PdfFailure.
  StampForm PagePart(int page);

  // How many parts are drawn at once, into one document.
  static constexpr size_t kBatch = 256;

  // The indirect objects added to the document so far, in the order they
  // were made.
  const std::vector<QPDFObjectHandle>& added() const { return added_; }
  // Adds `object` (made by the caller) to them.
  void NoteAdded(const QPDFObjectHandle& object) { added_.push_back(object); }

 private:
  std::vector<StampForm> Import(const std::vector<StampPart>& parts);
  StampForm ImportPage(QPDFPageObjectHelper& page);
  QPDFObjectHandle Copy(QPDFObjectHandle foreign);
  QPDFObjectHandle CopyIndirect(QPDFObjectHandle foreign);
  QPDFObjectHandle Keep(const std::string& key, QPDFObjectHandle object);

  QPDF& pdf_;
  const StampMaker& make_stamp_;
  const int pages_;
  using SizeKey = std::pair<double, double>;
  std::map<SizeKey, StampForm> shared_;
  std::vector<ShownPageSize> sizes_;      // planned, in order of first use
  std::map<SizeKey, size_t> size_index_;  // size -> its place in sizes_
  std::vector<std::pair<int, ShownPageSize>> planned_;
  std::map<int, size_t> plan_index_;  // page -> its place in planned_
  std::map<int, StampForm> batch_;    // the parts drawn last, by page
  // Objects copied in, by what they hold (see Keep).
  std::map<std::string, QPDFObjectHandle> kept_;
  // While a part is copied: its objects already copied, and those being
  // copied (to refuse a loop).
  std::map<QPDFObjGen, QPDFObjectHandle> copied_;
  std::map<QPDFObjGen, bool> copying_;
  std::vector<QPDFObjectHandle> added_;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_STAMP_FORMS_H_
