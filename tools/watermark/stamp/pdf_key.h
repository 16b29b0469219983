#ifndef TOOLS_WATERMARK_STAMP_PDF_KEY_H_
#define TOOLS_WATERMARK_STAMP_PDF_KEY_H_

#include <qpdf/QPDFObjectHandle.hh>
#include <string>

namespace wmtool {

// The value of `key` in `dict`; null when `dict` is not a dictionary (or
// a stream's). qpdf counts a key looked up in anything else as damage
// found in the document, which the module refuses, so every lookup in
// what a document may lack goes through here.
inline QPDFObjectHandle KeyOf(QPDFObjectHandle dict, const std::string& key) {
  if (dict.isStream()) dict = dict.getDict();
  return dict.isDictionary() ? dict.getKey(key) : QPDFObjectHandle::newNull();
}

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_KEY_H_
