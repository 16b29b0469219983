#ifndef TOOLS_WATERMARK_STAMP_PDF_FAILURE_H_
#define TOOLS_WATERMARK_STAMP_PDF_FAILURE_H_

#include <exception>
#include <string>
#include <utility>

namespace wmtool {

// A failure of the PDF module with a one-line reason of its own, thrown
// inside the module and turned into PdfResult::error at its entry points
// (qpdf's exceptions carry theirs).
struct PdfFailure : std::exception {
  explicit PdfFailure(std::string text) : message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_FAILURE_H_
