#include "tools/watermark/stamp/pdf_marks.h"

#include <ctime>
#include <vector>

#include "tools/watermark/stamp/pdf_key.h"

namespace wmtool {

const char kOurKey[] = "/Libwatermark";
const char kArtifactBegin[] =
    "/Artifact <</Type /Pagination /Subtype /Watermark>> BDC\n";
const char kArtifactEnd[] = "EMC\n";

namespace {

// Now, as a PDF date in universal time.
std::string PdfDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
  return text;
}

// `items` without the entries that are ours; whether any was.
bool WithoutOurs(QPDFObjectHandle array) {
  std::vector<QPDFObjectHandle> kept;
  bool removed = false;
  for (int i = 0; i < array.getArrayNItems(); ++i) {
    QPDFObjectHandle item = array.getArrayItem(i);
    if (IsOurs(item)) {
      removed = true;
    } else {
      kept.push_back(item);
    }
  }
  if (removed) array.setArrayFromVector(kept);
  return removed;
}

}  // namespace

QPDFObjectHandle OurPieceInfo() {
  QPDFObjectHandle data = QPDFObjectHandle::newDictionary();
  data.replaceKey("/LastModified", QPDFObjectHandle::newString(PdfDateNow()));
  data.replaceKey("/Private", QPDFObjectHandle::newName("/Stamp"));
  QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
  info.replaceKey(kOurKey, data);
  return info;
}

void MarkAsOurs(QPDFObjectHandle object, const char* role) {
  QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
  dict.replaceKey(kOurKey, QPDFObjectHandle::newName(role));
}

bool IsOurs(QPDFObjectHandle object) {
  QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
  if (!dict.isDictionary()) return false;
  return dict.hasKey(kOurKey) ||
         KeyOf(dict.getKey("/PieceInfo"), kOurKey).isDictionary();
}

bool RemoveOurMarks(QPDFPageObjectHelper& page) {
  // What holds our entries may be shared with other pages (an array of
  // contents, a resource dictionary): they are taken out where they are,
  // which is right for every page that shares them, as every page of the
  // document loses our marks.
  QPDFObjectHandle dict = page.getObjectHandle();
  bool removed = false;
  QPDFObjectHandle contents = dict.getKey("/Contents");
  if (contents.isArray()) {
    removed |= WithoutOurs(contents);
  } else if (IsOurs(contents)) {
    dict.removeKey("/Contents");
    removed = true;
  }
  QPDFObjectHandle annots = dict.getKey("/Annots");
  if (annots.isArray()) removed |= WithoutOurs(annots);
  QPDFObjectHandle xobjects =
      KeyOf(page.getAttribute("/Resources", false), "/XObject");
  if (xobjects.isDictionary()) {
    for (const std::string& key : xobjects.getKeys()) {
      if (IsOurs(xobjects.getKey(key))) {
        xobjects.removeKey(key);
        removed = true;
      }
    }
  }
  return removed;
}

}  // namespace wmtool
