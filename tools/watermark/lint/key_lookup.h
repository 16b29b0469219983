#ifndef TOOLS_WATERMARK_LINT_DEFINITION_KEYS_H_
#define TOOLS_WATERMARK_LINT_DEFINITION_KEYS_H_

#include <string>

namespace wmtool {

// The sections and keys that the watermark component reads, and how it
// reads each value. The names, tables and defaults are the component's own
// (watermark/data/definition_names.h); this adds how each is checked.

enum class ValueKind {
  kString,  // taken as it stands
  kInt,     // "%d"
  kFlag,    // exactly "true" is true
  kEnum,    // one of a table of names, exact bytes
  kPoint,   // "%d,%d"
  kSize,    // "%d,%d", a width and a height
  kBox,     // "%d,%d,%d,%d"
  kColour,  // "%d,%d,%d", each 0 to 255
  kLegacy,  // a version-1 key with rules of its own
};

// What an integer must be, beyond being a number.
enum class IntRule {
  kAny,
  kVersion,     // 1 or 2
  kResolution,  // above 0
  kMargin,      // 0 or above
  kCount,       // 0 or above
  kFontSize,    // above 0
};

enum class PrimitiveKind { kNone, kText, kImage };

struct KeyRule {
  const char* name;
  ValueKind kind;
  // What the component reads when the value is missing or does not scan,
  // as a message shows it.
  std::string fallback;
  const char* const* names;  // kEnum: the table, else null
  int count;                 // kEnum: the number of names
  IntRule rule;
  // For the keys of a view section that carry a primitive index: the kind
  // of primitive they belong to.
  PrimitiveKind primitive;
};

// The names of the six view sections, one page of primitives each.
bool IsViewSection(const std::string& name);
// "version", "resolution", "margin", "format", "style".
bool IsGlobalSection(const std::string& name);
inline bool IsKnownSection(const std::string& name) {
  return IsViewSection(name) || IsGlobalSection(name);
}

// The key of a global section, or null.
const KeyRule* FindGlobalKey(const std::string& section,
                             const std::string& key);
// "numtext" and "numimage", or null.
const KeyRule* FindCountKey(const std::string& key);
// A primitive key by its name without the index ("angle"), or null.
const KeyRule* FindPrimitiveKey(const std::string& name);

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

// A known section name that `name` was probably meant to be (the same with
// other letter case or without blanks at its ends), or "".
std::string SuggestSection(const std::string& name);

// A known key of `section` that `key` was probably meant to be (the same
// with other letter case), or "".
std::string SuggestKey(const std::string& section, const std::string& key);

// The global section whose key `key` is, or "" when it is none's.
std::string GlobalSectionOfKey(const std::string& key);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_DEFINITION_KEYS_H_
