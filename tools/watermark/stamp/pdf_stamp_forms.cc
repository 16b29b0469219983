#include "tools/watermark/stamp/pdf_stamp_forms.h"

#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "tools/watermark/stamp/pdf_failure.h"
#include "tools/watermark/stamp/pdf_page_geometry.h"

namespace wmtool {
namespace {

// The SHA-256 digest of `size` bytes at `data`.
std::string Digest(const unsigned char* data, size_t size) {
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
  if (contents.isStream()) {
    const std::shared_ptr<Buffer> raw = contents.getRawStreamData();
    data->assign(reinterpret_cast<const char*>(raw->getBuffer()),
                 raw->getSize());
    *filter = contents.getDict().getKey("/Filter");
    *parms = contents.getDict().getKey("/DecodeParms");
    return;
  }
  Pl_String sink("stamp content", nullptr, *data);
  Pl_Flate deflate("stamp content", &sink, Pl_Flate::a_deflate);
  if (contents.isArray()) page.pipeContents(&deflate);
  deflate.finish();
  *filter = QPDFObjectHandle::newName("/FlateDecode");
  *parms = QPDFObjectHandle::newNull();
}

}  // namespace

StampForms::StampForms(QPDF& pdf, const StampMaker& make_stamp)
    : pdf_(pdf), make_stamp_(make_stamp) {}

const StampForm& StampForms::Shared(const ShownPageSize& size) {
  const auto key = std::make_pair(size.width, size.height);
  const auto found = shared_.find(key);
  if (found != shared_.end()) return found->second;
  StampPart part;
  part.size = size;
  return shared_.emplace(key, Import(part)).first->second;
}

StampForm StampForms::Import(const StampPart& part) {
  std::string bytes;
  std::string error;
  if (!make_stamp_(part, &bytes, &error)) throw PdfFailure(error);
  // The drawn part is read here and let go of when this returns: its
  // streams' data is copied into the document as it stands.
  QPDF stamp;
  stamp.setSuppressWarnings(true);
  stamp.processMemoryFile("stamp", bytes.data(), bytes.size());
  std::vector<QPDFPageObjectHelper> pages =
      QPDFPageDocumentHelper(stamp).getAllPages();
  double box[4];
  if (pages.empty() || !ReadPdfBox(pages[0].getMediaBox(), box) ||
      box[2] - box[0] <= 0 || box[3] - box[1] <= 0) {
    throw PdfFailure("the stamp made for the page has no page");
  }
  QPDFPageObjectHelper& page = pages[0];
  std::string data;
  QPDFObjectHandle filter;
  QPDFObjectHandle parms;
  ContentOf(page, &data, &filter, &parms);

  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  // The form's own space starts at the page's corner.
  dict.replaceKey("/BBox", Reals({box[0], box[1], box[2], box[3]}));
  dict.replaceKey("/Matrix", Reals({1, 0, 0, 1, -box[0], -box[1]}));
  QPDFObjectHandle resources = page.getAttribute("/Resources", false);
  if (!resources.isNull()) dict.replaceKey("/Resources", Copy(resources));
  QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
  if (!group.isNull()) dict.replaceKey("/Group", Copy(group));
  QPDFObjectHandle form = pdf_.newStream();
  form.replaceDict(dict);
  form.replaceStreamData(
      data, filter.isNull() ? QPDFObjectHandle::newNull() : Copy(filter),
      parms.isNull() ? QPDFObjectHandle::newNull() : Copy(parms));
  copied_.clear();
  copying_.clear();
  StampForm result;
  result.form = form;
  result.width = box[2] - box[0];
  result.height = box[3] - box[1];
  return result;
}

QPDFObjectHandle StampForms::Copy(QPDFObjectHandle foreign) {
  if (foreign.isIndirect()) return CopyIndirect(foreign);
  switch (foreign.getTypeCode()) {
    case ::ot_null:
      return QPDFObjectHandle::newNull();
    case ::ot_boolean:
      return QPDFObjectHandle::newBool(foreign.getBoolValue());
    case ::ot_integer:
      return QPDFObjectHandle::newInteger(foreign.getIntValue());
    case ::ot_real:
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
    default:
      throw PdfFailure("the stamp made for the page holds an object of " +
                       std::string(foreign.getTypeName()));
  }
}

QPDFObjectHandle StampForms::CopyIndirect(QPDFObjectHandle foreign) {
  const QPDFObjGen id = foreign.getObjGen();
  const auto done = copied_.find(id);
  if (done != copied_.end()) return done->second;
  if (!copying_.emplace(id, true).second) {
    throw PdfFailure("the stamp made for the page refers to itself");
  }
  QPDFObjectHandle copy;
  if (foreign.isStream()) {
    QPDFObjectHandle dict = Copy(foreign.getDict());
    dict.removeKey("/Length");
    const std::shared_ptr<Buffer> raw = foreign.getRawStreamData();
    const std::string key =
        "S" + dict.unparse() + Digest(raw->getBuffer(), raw->getSize());
    copy = kept_[key];
    if (!copy.isInitialized()) {
      copy = pdf_.newStream();
      const QPDFObjectHandle filter = dict.getKey("/Filter");
      const QPDFObjectHandle parms = dict.getKey("/DecodeParms");
      copy.replaceDict(dict);
      copy.replaceStreamData(raw, filter, parms);
      kept_[key] = copy;
    }
  } else {
    QPDFObjectHandle direct = Copy(foreign.shallowCopy());
    copy = Keep("O" + direct.unparse(), direct);
  }
  copying_.erase(id);
  copied_.emplace(id, copy);
  return copy;
}

QPDFObjectHandle StampForms::Keep(const std::string& key,
                                  QPDFObjectHandle object) {
  QPDFObjectHandle& kept = kept_[key];
  if (!kept.isInitialized()) {
    kept = pdf_.makeIndirectObject(object);
  }
  return kept;
}

}  // namespace wmtool
