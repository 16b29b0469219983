// The PDF module: stamping documents and taking our stamps off again, on
// qpdf's library (pdf_stamper.h).

#include <exception>
#include <map>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/watermark/stamp/pdf_failure.h"
#include "tools/watermark/stamp/pdf_incremental.h"
#include "tools/watermark/stamp/pdf_marks.h"
#include "tools/watermark/stamp/pdf_open.h"
#include "tools/watermark/stamp/pdf_page_geometry.h"
#include "tools/watermark/stamp/pdf_stamp_forms.h"
#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {
namespace {

// The longest page range taken: enough for any selection a person writes,
// and few enough terms that expanding them over the most pages a document
// may have stays small.
constexpr size_t kMaxRangeLength = 200;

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

// Which of `count` pages `range` selects (all for an empty range).
std::vector<bool> SelectPages(const std::string& range, size_t count) {
  std::vector<bool> selected(count, range.empty());
  if (range.empty()) return selected;
  if (range.size() > kMaxRangeLength) {
    throw PdfFailure("the page range is longer than " +
                     std::to_string(kMaxRangeLength) + " characters");
  }
  // As qpdf's command line reads it: a range that starts with its
  // modifier applies to every page.
  const std::string full = range[0] == ':' ? "1-z" + range : range;
  try {
    for (const int page :
         QUtil::parse_numrange(full.c_str(), static_cast<int>(count))) {
      selected.at(static_cast<size_t>(page - 1)) = true;
    }
  } catch (const std::exception& e) {
    throw PdfFailure("the page range " + range + " does not fit its " +
                     std::to_string(count) + " pages: " + e.what());
  }
  return selected;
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

// What a stamp draws on a page: its parts laid over the page's visible
// area, as a watermark artifact, drawing `names` (one per form).
std::string StampDrawing(const PageGeometry& g,
                         const std::vector<const StampForm*>& forms,
                         const std::vector<std::string>& names) {
  std::string text = kArtifactBegin;
  for (size_t i = 0; i < forms.size(); ++i) {
    text += "q " + PlacementMatrix(g, forms[i]->width, forms[i]->height) + " " +
            names[i] + " Do Q\n";
  }
  return text + kArtifactEnd;
}

// A content stream of ours, the same object for the same content.
class OurContents {
 public:
  explicit OurContents(QPDF& pdf) : pdf_(pdf) {}
  QPDFObjectHandle Get(const std::string& text) {
    QPDFObjectHandle& stream = streams_[text];
    if (!stream.isInitialized()) {
      stream = pdf_.newStream(text);
      MarkAsOurs(stream, "/Content");
    }
    return stream;
  }

 private:
  QPDF& pdf_;
  std::map<std::string, QPDFObjectHandle> streams_;
};

std::string SignatureList(const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    text += (i == 0 ? "\"" : ", \"") + fields[i] + "\"";
  }
  return text;
}

// The geometry of each selected page (a default one for the others), and
// the plan of their stamps in `forms`.
std::vector<PageGeometry> PlanPages(std::vector<QPDFPageObjectHelper>& pages,
                                    const std::vector<bool>& selected,
                                    bool page_parts, StampForms& forms) {
  std::vector<PageGeometry> geometries(pages.size());
  std::vector<std::pair<int, ShownPageSize>> planned;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!selected[i]) continue;
    geometries[i] = GeometryOf(pages[i], i + 1);
    planned.emplace_back(static_cast<int>(i) + 1, geometries[i].shown);
  }
  forms.Plan(std::move(planned), page_parts);
  return geometries;
}

// The stamp as page content: rewritten by qpdf's writer.
void StampRewritten(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages,
                    const std::vector<bool>& selected,
                    const PdfStampSettings& settings, ByteSink& out) {
  StampForms forms(pdf, settings.make_stamp, static_cast<int>(pages.size()));
  const std::vector<PageGeometry> geometries =
      PlanPages(pages, selected, settings.page_parts, forms);
  OurContents contents(pdf);
  std::string shared_name;
  std::string part_name;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!selected[i]) continue;
    QPDFPageObjectHelper& page = pages[i];
    const PageGeometry& g = geometries[i];
    const StampForm& shared = forms.Shared(g.shown);
    std::vector<const StampForm*> parts = {&shared};
    std::vector<std::string> names = {
        NameOnPage(page, i + 1, shared.form, &shared_name)};
    StampForm own;
    if (settings.page_parts) {
      own = forms.PagePart(static_cast<int>(i) + 1);
      parts.push_back(&own);
      names.push_back(NameOnPage(page, i + 1, own.form, &part_name));
    }
    const std::string draw = StampDrawing(g, parts, names);
    if (settings.plane == StampPlane::kUnder) {
      page.addPageContents(contents.Get(draw), true);
    } else {
      // The page's content may leave its graphics state changed: it is
      // wrapped in q ... Q so that the stamp starts from the page's own.
      page.addPageContents(contents.Get("q\n"), true);
      page.addPageContents(contents.Get("\nQ\n" + draw), false);
    }
  }
  WriteWhole(pdf, out);
}

// The stamp as watermark annotations in an update after the document's
// bytes.
void StampAsUpdate(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages,
                   const std::vector<bool>& selected,
                   const PdfStampSettings& settings, const PdfSource& source,
                   uint64_t length, ByteSink& out, PdfResult* result) {
  const int permissions = CertificationPermissions(pdf);
  if (permissions == 1 || permissions == 2) {
    throw PdfFailure(
        "it is certified, and its certification allows no annotations "
        "(DocMDP permissions " +
        std::to_string(permissions) +
        "): a stamp would invalidate it; give --break-signatures to stamp "
        "it anyway");
  }
  if (settings.plane == StampPlane::kUnder) {
    result->warnings.push_back(
        "the watermark goes over the content, not under it: a signed "
        "document takes it only as an annotation, which is drawn over its "
        "pages");
  }
  // What the update adds is made apart from the document (see
  // WriteIncrementalUpdate).
  QPDF scratch;
  scratch.emptyPDF();
  StampForms forms(scratch, settings.make_stamp,
                   static_cast<int>(pages.size()));
  const std::vector<PageGeometry> geometries =
      PlanPages(pages, selected, settings.page_parts, forms);
  std::vector<ChangedObject> changed;
  std::set<QPDFObjGen> annots_arrays;  // those changed already
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!selected[i]) continue;
    QPDFPageObjectHelper& page = pages[i];
    QPDFObjectHandle page_object = page.getObjectHandle();
    const PageGeometry& g = geometries[i];
    const StampForm& shared = forms.Shared(g.shown);
    std::vector<const StampForm*> parts = {&shared};
    std::vector<std::string> names = {"/S"};
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/S", shared.form);
    StampForm own;
    if (settings.page_parts) {
      own = forms.PagePart(static_cast<int>(i) + 1);
      parts.push_back(&own);
      names.push_back("/P");
      xobjects.replaceKey("/P", own.form);
    }
    // The appearance draws in the page's own space: its box is the page's
    // visible area, which is also the annotation's rectangle.
    const QPDFObjectHandle box = QPDFObjectHandle::parse(
        "[" + PdfNumber(g.box[0]) + " " + PdfNumber(g.box[1]) + " " +
        PdfNumber(g.box[2]) + " " + PdfNumber(g.box[3]) + "]");
    QPDFObjectHandle appearance =
        scratch.newStream(StampDrawing(g, parts, names));
    QPDFObjectHandle dict = appearance.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", box);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    dict.replaceKey("/Resources", resources);
    dict.replaceKey("/PieceInfo", OurPieceInfo());
    forms.NoteAdded(appearance);
    // (Its page is the one whose /Annots holds it: /P is left out, as it
    // would tie the update's objects to the document's.)
    QPDFObjectHandle annotation = scratch.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Watermark /F 4 "
                                ">>"));
    annotation.replaceKey("/Rect", box);
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance);
    annotation.replaceKey("/AP", ap);
    MarkAsOurs(annotation, "/Annotation");
    forms.NoteAdded(annotation);

    QPDFObjectHandle annots = page_object.getKey("/Annots");
    std::vector<QPDFObjectHandle> items;
    if (annots.isArray()) items = annots.getArrayAsVector();
    items.push_back(annotation);
    if (annots.isArray() && annots.isIndirect() &&
        annots_arrays.insert(annots.getObjGen()).second) {
      // An array of its own: only it is written again.
      changed.push_back(
          {annots.getObjGen(), QPDFObjectHandle::newArray(items)});
      continue;
    }
    // A direct array, none, or one that another page shares: the page gets
    // an array of its own, in the page written again.
    QPDFObjectHandle now = page_object.shallowCopy();
    now.replaceKey("/Annots", QPDFObjectHandle::newArray(items));
    changed.push_back({page_object.getObjGen(), now});
  }
  WriteIncrementalUpdate(pdf, scratch, source, length, changed, forms.added(),
                         out);
  CheckUndamaged(pdf);
}

bool StampPdfDocument(const PdfSource& source, const PdfStampSettings& settings,
                      ByteSink& out, PdfResult* result) {
  result->error.clear();
  result->warnings.clear();
  try {
    // A document that ends in updates of ours is stamped without them
    // (unless they are kept): the new stamp replaces the old.
    uint64_t length = SourceSize(source);
    const std::unique_ptr<QPDF> pdf =
        settings.add ? OpenPdf(source, length, settings.opening)
                     : OpenWithoutOurUpdates(source, &length, settings.opening);
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*pdf, settings.opening);
    const std::vector<bool> selected =
        SelectPages(settings.pages, pages.size());
    const std::vector<std::string> signatures = SignedFields(*pdf);
    if (!signatures.empty()) {
      switch (settings.signatures) {
        case SignedDocuments::kRefuse:
          throw PdfFailure(
              "it is signed (" + SignatureList(signatures) +
              "), and stamping would invalidate the signature: give "
              "--keep-signatures to add the stamp as an update that keeps "
              "it, or --break-signatures to stamp it anyway");
        case SignedDocuments::kKeep:
          StampAsUpdate(*pdf, pages, selected, settings, source, length, out,
                        result);
          return true;
        case SignedDocuments::kBreak:
          for (const std::string& field : signatures) {
            result->warnings.push_back("the signature \"" + field +
                                       "\" is no longer valid: the document "
                                       "is rewritten");
          }
          break;
      }
    }
    if (!settings.add) {
      for (QPDFPageObjectHelper& page : pages) RemoveOurMarks(page);
    }
    StampRewritten(*pdf, pages, selected, settings, out);
    return true;
  } catch (const std::exception& e) {
    result->error = DescribePdfException(e, settings.opening);
  }
  return false;
}

bool UnstampPdfDocument(const PdfSource& source, const PdfOpening& opening,
                        bool break_signatures, ByteSink& out,
                        PdfResult* result) {
  result->error.clear();
  result->warnings.clear();
  try {
    const uint64_t size = SourceSize(source);
    uint64_t length = size;
    const std::unique_ptr<QPDF> pdf =
        OpenWithoutOurUpdates(source, &length, opening);
    if (length < size) {
      // Our updates come off whole: the document as it was before them.
      CopySource(source, length, out);
      return true;
    }
    std::vector<QPDFPageObjectHelper> pages = PagesOf(*pdf, opening);
    bool removed = false;
    for (QPDFPageObjectHelper& page : pages) removed |= RemoveOurMarks(page);
    if (!removed) {
      result->warnings.push_back("it has no stamp of ours; written as it is");
      CopySource(source, size, out);
      return true;
    }
    const std::vector<std::string> signatures = SignedFields(*pdf);
    if (!signatures.empty()) {
      if (!break_signatures) {
        throw PdfFailure("it is signed (" + SignatureList(signatures) +
                         ") after it was stamped, and taking the stamp off "
                         "would invalidate the signature: give "
                         "--break-signatures to take it off anyway");
      }
      for (const std::string& field : signatures) {
        result->warnings.push_back("the signature \"" + field +
                                   "\" is no longer valid: the document is "
                                   "rewritten");
      }
    }
    WriteWhole(*pdf, out);
    return true;
  } catch (const std::exception& e) {
    result->error = DescribePdfException(e, opening);
  }
  return false;
}

}  // namespace
}  // namespace wmtool

// The module's one entry point (see pdf_stamper.h).
extern "C" __attribute__((visibility("default"))) const wmtool::PdfModuleCalls*
WatermarkPdfModule() {
  static const wmtool::PdfModuleCalls calls = {sizeof(wmtool::PdfModuleCalls),
                                               &wmtool::StampPdfDocument,
                                               &wmtool::UnstampPdfDocument};
  return &calls;
}
