// The PDF module: stamping documents, on qpdf's library (pdf_stamper.h).

#include <exception>
#include <map>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "tools/watermark/stamp/pdf_failure.h"
#include "tools/watermark/stamp/pdf_open.h"
#include "tools/watermark/stamp/pdf_page_geometry.h"
#include "tools/watermark/stamp/pdf_stamp_forms.h"
#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {
namespace {

// qpdf's writer into a ByteSink.
class SinkPipeline : public Pipeline {
 public:
  explicit SinkPipeline(ByteSink& sink)
      : Pipeline("output", nullptr), sink_(sink) {}
  void write(unsigned char const* data, size_t size) override {
    if (!sink_.Write(reinterpret_cast<const char*>(data), size)) {
      throw PdfFailure(sink_.Error().empty() ? "cannot write the output"
                                             : sink_.Error());
    }
  }
  void finish() override {}

 private:
  ByteSink& sink_;
};

void WriteWhole(QPDF& pdf, ByteSink& out) {
  SinkPipeline pipeline(out);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&pipeline);
  writer.write();
  // What the reader found damaged only while the writer read it.
  CheckUndamaged(pdf);
}

// The name under which the page's resources reach `form`, added when
// needed. Pages often share one resource dictionary: a name `form` got on
// an earlier page is used again when it means that form here too.
std::string NameOnPage(QPDFPageObjectHelper& page, size_t number,
                       QPDFObjectHandle form, std::string* last_name) {
  QPDFObjectHandle resources = page.getAttribute("/Resources", true);
  if (resources.isNull()) {
    resources = QPDFObjectHandle::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", resources);
  }
  if (!resources.isDictionary()) {
    throw PdfFailure("page " + std::to_string(number) +
                     " has resources that are not a dictionary");
  }
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (xobjects.isNull()) {
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    xobjects = resources.getKey("/XObject");
  }
  if (!xobjects.isDictionary()) {
    throw PdfFailure("page " + std::to_string(number) +
                     " has an XObject resource that is not a dictionary");
  }
  if (!last_name->empty()) {
    QPDFObjectHandle there = xobjects.getKey(*last_name);
    if (there.isIndirect() && there.getObjGen() == form.getObjGen()) {
      return *last_name;
    }
  }
  int suffix = 0;
  *last_name = resources.getUniqueResourceName("/WmStamp", suffix);
  xobjects.replaceKey(*last_name, form);
  return *last_name;
}

// A content stream, the same object for the same content.
class Contents {
 public:
  explicit Contents(QPDF& pdf) : pdf_(pdf) {}
  QPDFObjectHandle Get(const std::string& text) {
    QPDFObjectHandle& stream = streams_[text];
    if (!stream.isInitialized()) stream = pdf_.newStream(text);
    return stream;
  }

 private:
  QPDF& pdf_;
  std::map<std::string, QPDFObjectHandle> streams_;
};

bool StampPdfDocument(const PdfSource& source, const PdfStampSettings& settings,
                      ByteSink& out, PdfResult* result) {
  result->error.clear();
  result->warnings.clear();
  try {
    const std::unique_ptr<QPDF> pdf = OpenPdf(source, settings.opening);
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*pdf, settings.opening);
    StampForms forms(*pdf, settings.make_stamp);
    Contents contents(*pdf);
    std::string name;
    for (size_t i = 0; i < pages.size(); ++i) {
      QPDFPageObjectHelper& page = pages[i];
      const PageGeometry g = GeometryOf(page, i + 1);
      const StampForm& stamp = forms.Shared(g.shown);
      const std::string draw =
          "q " + PlacementMatrix(g, stamp.width, stamp.height) + " " +
          NameOnPage(page, i + 1, stamp.form, &name) + " Do Q\n";
      if (settings.plane == StampPlane::kUnder) {
        page.addPageContents(contents.Get(draw), true);
      } else {
        // The page's content may leave its graphics state changed: it is
        // wrapped in q ... Q so that the stamp starts from the page's own.
        page.addPageContents(contents.Get("q\n"), true);
        page.addPageContents(contents.Get("\nQ\n" + draw), false);
      }
    }
    WriteWhole(*pdf, out);
    return true;
  } catch (const std::exception& e) {
    result->error = DescribePdfException(e);
  }
  return false;
}

}  // namespace
}  // namespace wmtool

// The module's one entry point (see pdf_stamper.h).
extern "C" __attribute__((visibility("default"))) const wmtool::PdfModuleCalls*
WatermarkPdfModule() {
  static const wmtool::PdfModuleCalls calls = {sizeof(wmtool::PdfModuleCalls),
                                               &wmtool::StampPdfDocument};
  return &calls;
}
