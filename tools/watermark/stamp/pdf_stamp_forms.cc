/*
 * Turns the drawings returned by make_stamp into form XObjects inside the document being stamped.
 * Plan records the distinct shown sizes in order of first appearance and, optionally, the pages to
 * stamp. Shared and PagePart then ask make_stamp for up to kBatch parts at once and cache the
 * resulting forms. Import parses the returned PDF in a separate QPDF, and ImportPage turns each of
 * its pages into a form stream whose resources are rebuilt in the target by Copy and CopyIndirect.
 * Copies are deduplicated by content in kept_ across batches, and every indirect object made is
 * appended to added_.
 */
#include "tools/watermark/stamp/pdf_stamp_forms.h"

#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "tools/watermark/stamp/pdf_failure.h"
#include "tools/watermark/stamp/pdf_marks.h"
#include "tools/watermark/stamp/pdf_page_geometry.h"

namespace wmtool {
namespace {

// The SHA-256 digest of `size` bytes at `data`.
std::string Digest(const unsigned char* data, size_t size) {
  // Keys copied stream data in CopyIndirect, so equal pictures or fonts from different batches
  // share one object.
  const std::shared_ptr<QPDFCryptoImpl> crypto = QPDFCryptoProvider::getImpl();
  crypto->SHA2_init(256);
  crypto->SHA2_update(data, size);
  crypto->SHA2_finalize();
  return crypto->SHA2_digest();
}

QPDFObjectHandle Reals(std::initializer_list<double> values) {
  std::vector<QPDFObjectHandle> items;
  for (const double v : values) {
    items.push_back(QPDFObjectHandle::newReal(v, 6));
  }
  return QPDFObjectHandle::newArray(items);
}

// The content of `page` as one stream's data, as stored: its one content
// stream's raw data with that stream's filter, or else every content
// stream decoded, joined and compressed.
void ContentOf(QPDFPageObjectHelper& page, std::string* data,
               QPDFObjectHandle* filter, QPDFObjectHandle* parms) {
  QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
  // A single stream's raw, still-encoded bytes are reused with its own /Filter and /DecodeParms,
  // so nothing is decoded and re-encoded.
  if (contents.isStream()) {
    const std::shared_ptr<Buffer> raw = contents.getRawStreamData();
    data->assign(reinterpret_cast<const char*>(raw->getBuffer()),
                 raw->getSize());
    *filter = contents.getDict().getKey("/Filter");
    *parms = contents.getDict().getKey("/DecodeParms");
    return;
  }
  // Otherwise array content is decoded and joined by pipeContents, then deflated; when /Contents
  // is neither a stream nor an array, the result is an empty deflated stream.
  Pl_String sink("stamp content", nullptr, *data);
  Pl_Flate deflate("stamp content", &sink, Pl_Flate::a_deflate);
  if (contents.isArray()) page.pipeContents(&deflate);
  deflate.finish();
  *filter = QPDFObjectHandle::newName("/FlateDecode");
  *parms = QPDFObjectHandle::newNull();
}

}  // namespace

StampForms::StampForms(QPDF& pdf, const StampMaker& make_stamp, int pages)
    : pdf_(pdf), make_stamp_(make_stamp), pages_(pages) {}

void StampForms::Plan(std::vector<std::pair<int, ShownPageSize>> pages,
                      bool page_parts) {
  sizes_.clear();
  size_index_.clear();
  for (const auto& page : pages) {
    const SizeKey key(page.second.width, page.second.height);
    // emplace succeeds only for a size's first appearance, so pages sized A, B, A give sizes_ =
    // [A, B].
    if (size_index_.emplace(key, sizes_.size()).second) {
      sizes_.push_back(page.second);
    }
  }
  planned_.clear();
  plan_index_.clear();
  // Without page parts, planned_ stays empty and every PagePart call throws.
  if (!page_parts) return;
  planned_ = std::move(pages);
  for (size_t i = 0; i < planned_.size(); ++i) {
    plan_index_[planned_[i].first] = i;
  }
}

const StampForm& StampForms::Shared(const ShownPageSize& size) {
  const SizeKey key(size.width, size.height);
  const auto found = shared_.find(key);
  // shared_ is not cleared by Plan, so forms drawn before a later Plan are still reused.
  if (found != shared_.end()) return found->second;
  // This size and the next planned ones not drawn yet.
  std::vector<StampPart> parts;
  const auto at = size_index_.find(key);
  // Starts at the requested size's place in sizes_ (or past the end when it is unplanned) and
  // gathers up to kBatch sizes not drawn yet; with sizes_ [A, B, C], Shared(A) draws all three at
  // once.
  for (size_t i = at != size_index_.end() ? at->second : sizes_.size();
       i < sizes_.size() && parts.size() < kBatch; ++i) {
    if (shared_.count(SizeKey(sizes_[i].width, sizes_[i].height)) == 0) {
      parts.emplace_back();
      parts.back().size = sizes_[i];
    }
  }
  if (parts.empty()) {  // a size not planned
    parts.emplace_back();
    parts.back().size = size;
  }
  for (StampPart& part : parts) part.pages = pages_;
  const std::vector<StampForm> forms = Import(parts);
  for (size_t i = 0; i < parts.size(); ++i) {
    shared_.emplace(SizeKey(parts[i].size.width, parts[i].size.height),
                    forms[i]);
  }
  // The requested size is always among the parts: it was not in shared_, so the loop's first step
  // or the fallback above added it.
  return shared_.at(key);
}

StampForm StampForms::PagePart(int page) {
  const auto found = batch_.find(page);
  if (found != batch_.end()) return found->second;
  const auto at = plan_index_.find(page);
  if (at == plan_index_.end()) {
    throw PdfFailure("the part of page " + std::to_string(page) +
                     " was not planned");
  }
  std::vector<StampPart> parts;
  // Draws this page and the planned pages after it; batch_ is then replaced, so asking again for
  // an earlier page draws it anew.
  for (size_t i = at->second; i < planned_.size() && parts.size() < kBatch;
       ++i) {
    StampPart part;
    part.page = planned_[i].first;
    part.size = planned_[i].second;
    part.pages = pages_;
    parts.push_back(part);
  }
  const std::vector<StampForm> forms = Import(parts);
  batch_.clear();
  for (size_t i = 0; i < parts.size(); ++i) batch_[parts[i].page] = forms[i];
  return batch_.at(page);
}

std::vector<StampForm> StampForms::Import(const std::vector<StampPart>& parts) {
  std::string bytes;
  std::string error;
  // make_stamp's own one-line reason becomes the failure.
  if (!make_stamp_(parts, &bytes, &error)) throw PdfFailure(error);
  // The drawn parts are read here and let go of when this returns: their
  // streams' data is copied into the document as it stands, and what they
  // share (a font) once.
  QPDF stamp;
  // stamp is destroyed before bytes, the buffer it was read from, because it is declared after it.
  stamp.setSuppressWarnings(true);
  stamp.processMemoryFile("stamp", bytes.data(), bytes.size());
  std::vector<QPDFPageObjectHelper> pages =
      QPDFPageDocumentHelper(stamp).getAllPages();
  // forms[i] must match parts[i], so the page count has to equal the part count.
  if (pages.size() != parts.size()) {
    throw PdfFailure("the stamp made for the pages has " +
                     std::to_string(pages.size()) + " pages, not " +
                     std::to_string(parts.size()));
  }
  std::vector<StampForm> forms;
  for (QPDFPageObjectHelper& page : pages) forms.push_back(ImportPage(page));
  // copied_ holds object ids of the stamp document, which goes away on return; kept_ is kept, so
  // equal content in later batches is reused.
  copied_.clear();
  copying_.clear();
  return forms;
}

StampForm StampForms::ImportPage(QPDFPageObjectHelper& page) {
  double box[4];
  // A page with no width or height is refused.
  if (!ReadPdfBox(page.getMediaBox(), box) || box[2] - box[0] <= 0 ||
      box[3] - box[1] <= 0) {
    throw PdfFailure("the stamp made for the page has no page");
  }
  std::string data;
  QPDFObjectHandle filter;
  QPDFObjectHandle parms;
  ContentOf(page, &data, &filter, &parms);

  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  // The form's own space starts at the page's corner.
  dict.replaceKey("/BBox", Reals({box[0], box[1], box[2], box[3]}));
  // A media box [10 20 610 812] gives a form 600 x 792 whose point (10,20) maps to its origin
  // (0,0).
  dict.replaceKey("/Matrix", Reals({1, 0, 0, 1, -box[0], -box[1]}));
  QPDFObjectHandle resources = page.getAttribute("/Resources", false);
  if (!resources.isNull()) dict.replaceKey("/Resources", Copy(resources));
  QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
  // The page's transparency group is copied so the form composites as the drawn page did.
  if (!group.isNull()) dict.replaceKey("/Group", Copy(group));
  dict.replaceKey("/PieceInfo", OurPieceInfo());
  QPDFObjectHandle form = pdf_.newStream();
  form.replaceDict(dict);
  // filter and parms are copied because they may be indirect objects of the stamp document.
  form.replaceStreamData(
      data, filter.isNull() ? QPDFObjectHandle::newNull() : Copy(filter),
      parms.isNull() ? QPDFObjectHandle::newNull() : Copy(parms));
  added_.push_back(form);
  StampForm result;
  result.form = form;
  // PlacementMatrix uses these sizes to scale the form's space to the shown page.
  result.width = box[2] - box[0];
  result.height = box[3] - box[1];
  return result;
}

QPDFObjectHandle StampForms::Copy(QPDFObjectHandle foreign) {
  // Indirect objects go through CopyIndirect, so objects shared within the stamp stay shared in
  // the copy; direct ones are rebuilt here.
  if (foreign.isIndirect()) return CopyIndirect(foreign);
  switch (foreign.getTypeCode()) {
    case ::ot_null:
      return QPDFObjectHandle::newNull();
    case ::ot_boolean:
      return QPDFObjectHandle::newBool(foreign.getBoolValue());
    case ::ot_integer:
      return QPDFObjectHandle::newInteger(foreign.getIntValue());
    case ::ot_real:
      // getRealValue gives the number's text, so the real is kept as it was written.
      return QPDFObjectHandle::newReal(foreign.getRealValue());
    case ::ot_name:
      return QPDFObjectHandle::newName(foreign.getName());
    case ::ot_string:
      return QPDFObjectHandle::newString(foreign.getStringValue());
    case ::ot_array: {
      std::vector<QPDFObjectHandle> items;
      for (int i = 0; i < foreign.getArrayNItems(); ++i) {
        items.push_back(Copy(foreign.getArrayItem(i)));
      }
      return QPDFObjectHandle::newArray(items);
    }
    case ::ot_dictionary: {
      QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
      for (const std::string& key : foreign.getKeys()) {
        dict.replaceKey(key, Copy(foreign.getKey(key)));
      }
      return dict;
    }
    // Types not listed above are refused rather than copied.
    default:
      throw PdfFailure("the stamp made for the page holds an object of " +
                       std::string(foreign.getTypeName()));
  }
}

QPDFObjectHandle StampForms::CopyIndirect(QPDFObjectHandle foreign) {
  const QPDFObjGen id = foreign.getObjGen();
  const auto done = copied_.find(id);
  if (done != copied_.end()) return done->second;
  // An object reached again while its own copy is still under way means a cycle, which is refused
  // instead of recursing forever.
  if (!copying_.emplace(id, true).second) {
    throw PdfFailure("the stamp made for the page refers to itself");
  }
  QPDFObjectHandle copy;
  if (foreign.isStream()) {
    QPDFObjectHandle dict = Copy(foreign.getDict());
    // Removed so that the length does not enter the key below.
    dict.removeKey("/Length");
    const std::shared_ptr<Buffer> raw = foreign.getRawStreamData();
    // The copied dictionary already refers to target objects, so two streams share a copy only
    // when both their resources and their raw bytes are equal.
    const std::string key =
        "S" + dict.unparse() + Digest(raw->getBuffer(), raw->getSize());
    // When the key is absent, operator[] adds an uninitialised handle.
    copy = kept_[key];
    if (!copy.isInitialized()) {
      copy = pdf_.newStream();
      const QPDFObjectHandle filter = dict.getKey("/Filter");
      const QPDFObjectHandle parms = dict.getKey("/DecodeParms");
      copy.replaceDict(dict);
      // The raw bytes are stored with their filter, so the data stays encoded.
      copy.replaceStreamData(raw, filter, parms);
      kept_[key] = copy;
      added_.push_back(copy);
    }
  } else {
    // shallowCopy gives a direct top level whose members Copy rebuilds; the "O" and "S" prefixes
    // keep non-stream keys apart from stream keys.
    QPDFObjectHandle direct = Copy(foreign.shallowCopy());
    copy = Keep("O" + direct.unparse(), direct);
  }
  copying_.erase(id);
  copied_.emplace(id, copy);
  return copy;
}

QPDFObjectHandle StampForms::Keep(const std::string& key,
                                  QPDFObjectHandle object) {
  // A reference into kept_, so the new indirect object is stored under the key.
  QPDFObjectHandle& kept = kept_[key];
  if (!kept.isInitialized()) {
    kept = pdf_.makeIndirectObject(object);
    added_.push_back(kept);
  }
  return kept;
}

}  // namespace wmtool
