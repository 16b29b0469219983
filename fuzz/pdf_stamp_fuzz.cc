// Stamps arbitrary bytes as a PDF document with a fixed one-page stamp,
// through the PDF module's entry point. It must either refuse them with a
// one-line reason and no output, or give a document that qpdf reads back
// with as many pages as the input has.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <string>

#include "tools/watermark/stamp/pdf_overlay.h"

extern "C" wmtool::StampPdfFunction WatermarkPdfStamper();

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// A one-page document drawing a filled square, the stamp of every size.
const std::string& Stamp() {
  static const std::string* const kStamp = [] {
    const std::string content = "0 0 1 rg 10 10 50 50 re f";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
            content + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    int number = 1;
    for (const std::string& object : objects) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
      xref += entry;
      pdf += std::to_string(number++) + " 0 obj\n" + object + "\nendobj\n";
    }
    const size_t at = pdf.size();
    pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
    return new std::string(pdf);
  }();
  return *kStamp;
}

// The number of pages qpdf reads in `pdf`, or -1 when it cannot read it.
int PageCount(const std::string& pdf) {
  try {
    QPDF reader;
    reader.setSuppressWarnings(true);
    reader.processMemoryFile("pdf", pdf.data(), pdf.size());
    return static_cast<int>(
        QPDFPageDocumentHelper(reader).getAllPages().size());
  } catch (...) {
    return -1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("document", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const wmtool::StampMaker make_stamp = [](const wmtool::ShownPageSize& shown,
                                           std::string* pdf,
                                           std::string* error) {
    if (!(shown.width > 0 && shown.height > 0)) {
      *error = "a page without area";
      return false;
    }
    *pdf = Stamp();
    return true;
  };
  std::string out = "not empty";
  std::string error;
  const bool ok = WatermarkPdfStamper()(
      path, make_stamp,
      size % 2 == 0 ? wmtool::StampPlane::kOver : wmtool::StampPlane::kUnder,
      &out, &error);
  ::close(fd);
  if (!ok) {
    Require(out.empty() && !error.empty() &&
            error.find('\n') == std::string::npos);
    return 0;
  }
  const int input_pages =
      PageCount(std::string(reinterpret_cast<const char*>(data), size));
  const int output_pages = PageCount(out);
  Require(output_pages >= 0 && output_pages == input_pages);
  return 0;
}
