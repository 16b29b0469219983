#ifndef TOOLS_WATERMARK_LINT_KEY_LOOKUP_H_
#define TOOLS_WATERMARK_LINT_KEY_LOOKUP_H_

#include <string>

#include "watermark/data/definition_keys.h"

namespace wmtool {

// The sections and keys that the watermark component reads, found by the
// names a definition writes: the rows of the component's key table
// (watermark/data/definition_keys.h), and the names that were probably
// meant when a definition's name is none of them.

using watermark::definition::Key;
using watermark::definition::Section;

// The section named `name`, or null; whether it holds a page of
// primitives (a view section) or global settings.
const Section* FindSection(const std::string& name);
bool IsViewSection(const std::string& name);
bool IsGlobalSection(const std::string& name);
inline bool IsKnownSection(const std::string& name) {
  return FindSection(name) != nullptr;
}

// A key split before its trailing decimal digits: "angle12" gives "angle"
// and "12"; a key that ends in no digit gives itself and "".
struct IndexedKey {
  std::string name;
  std::string digits;
};
IndexedKey SplitIndexedKey(const std::string& key);

// The index that `digits` names as the component writes indexes ("%d" of a
// number from 1 to INT_MAX: no sign, no leading zero), or 0 when it names
// none.
int ParseIndex(const std::string& digits);

// Whether `key` is one that the component reads in `section`, whatever its
// index (for a view section) and whether or not it is read in this file.
bool IsKnownKey(const std::string& section, const std::string& key);

// Whether `key` (with its index, for a primitive's) is one that a view
// section reads: a page's or a primitive's key.
bool IsViewKey(const std::string& key);

// A known section name that `name` was probably meant to be (the same with
// other letter case or without blanks at its ends), or "".
std::string SuggestSection(const std::string& name);

// A known key of `section` that `key` was probably meant to be (the same
// with other letter case), or "".
std::string SuggestKey(const std::string& section, const std::string& key);

// The global section whose key `key` is, or "" when it is none's.
std::string GlobalSectionOfKey(const std::string& key);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_KEY_LOOKUP_H_
