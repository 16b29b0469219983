#include "tools/watermark/stamp/pdf_open.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <system_error>

#include "tools/watermark/stamp/pdf_failure.h"
#include "tools/watermark/stamp/pdf_key.h"

namespace wmtool {
namespace {

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

uint64_t SourceSize(const PdfSource& source) {
  if (source.bytes != nullptr) return source.bytes->size();
  struct stat st;
  if (::stat(source.path.c_str(), &st) != 0) {
    throw PdfFailure("cannot read it: " + ErrnoText(errno));
  }
  return static_cast<uint64_t>(st.st_size);
}

std::unique_ptr<QPDF> OpenPdf(const PdfSource& source,
                              const PdfOpening& opening) {
  const uint64_t length = SourceSize(source);
  if (length > opening.max_bytes) {
    throw PdfFailure("it has " + Plural(length, "byte", "bytes") +
                     ", more than the " + std::to_string(opening.max_bytes) +
                     " a document may have (max_document_bytes)");
  }
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  if (source.bytes != nullptr) {
    // The buffer only points at the bytes, which the caller keeps.
    auto* view = new Buffer(reinterpret_cast<unsigned char*>(
                                const_cast<char*>(source.bytes->data())),
                            static_cast<size_t>(length));
    pdf->processInputSource(
        std::make_shared<BufferInputSource>("document", view, true));
  } else {
    pdf->processFile(source.path.c_str());
  }
  if (pdf->isEncrypted()) {
    throw PdfFailure(
        "it is encrypted; stamping would have to remove or redo its "
        "protection, so it is left alone");
  }
  CheckUndamaged(*pdf);
  return pdf;
}

std::vector<QPDFPageObjectHelper> PagesOf(QPDF& pdf,
                                          const PdfOpening& opening) {
  const auto over = [&](uint64_t count) {
    return PdfFailure("it has " + Plural(count, "page", "pages") +
                      ", more than the " + std::to_string(opening.max_pages) +
                      " a document may have (max_document_pages)");
  };
  // The count the page tree states comes first: the pages themselves are
  // only gathered when it is within the limit.
  QPDFObjectHandle count = KeyOf(KeyOf(pdf.getRoot(), "/Pages"), "/Count");
  if (count.isInteger() && count.getIntValue() > 0 &&
      static_cast<uint64_t>(count.getIntValue()) > opening.max_pages) {
    throw over(static_cast<uint64_t>(count.getIntValue()));
  }
  std::vector<QPDFPageObjectHelper> pages =
      QPDFPageDocumentHelper(pdf).getAllPages();
  if (pages.size() > opening.max_pages) throw over(pages.size());
  if (pages.empty()) throw PdfFailure("it has no pages");
  CheckUndamaged(pdf);
  return pages;
}

void CheckUndamaged(QPDF& pdf) {
  if (pdf.anyWarnings()) {
    throw PdfFailure("it is damaged: " +
                     pdf.getWarnings().front().getMessageDetail());
  }
}

std::string DescribePdfException(const std::exception& e) {
  if (const auto* failure = dynamic_cast<const PdfFailure*>(&e)) {
    return failure->message;
  }
  if (const auto* qpdf = dynamic_cast<const QPDFExc*>(&e)) {
    if (qpdf->getErrorCode() == qpdf_e_password) {
      return "it is encrypted and needs a password";
    }
    const std::string detail =
        qpdf->getMessageDetail().empty() ? e.what() : qpdf->getMessageDetail();
    return "it is damaged: " + detail;
  }
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    return "out of memory";
  }
  return e.what();
}

}  // namespace wmtool
