/*
 * Holds the tables of keys that a definition file may contain and answers lookups by scanning them
 * in order. Each global section, such as margin or format, has its own fixed keys. Each view
 * section holds the counts numtext and numimage, plus primitive keys written as a name with a
 * positive index, like text3. SplitIndexedKey and ParseIndex take such a key apart, and the Find
 * functions return the matching row or null. The Suggest functions return the table's spelling of
 * a name that differs only in case, or an empty string.
 */
#include "tools/watermark/lint/definition_keys.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "tools/watermark/lint/lint_text.h"

namespace wmtool {
namespace {

// The allowed names of the enum-valued keys. Each enum row of kPrimitiveKeys points at one of
// these arrays together with its length.
const char* const kUnitNames[] = {"percent", "abspixel", "dpipixel"};
const char* const kXBaseNames[] = {"left", "center", "right"};
const char* const kYBaseNames[] = {"top", "center", "bottom"};
const char* const kJustificationNames[] = {"left", "center", "right"};
const char* const kFillNames[] = {"none",      "bdiagonal", "cross",
                                  "diagcross", "fdiagonal", "horizontal",
                                  "vertical",  "opaque",    "hollow"};
const char* const kMergeNames[] = {"copy", "and", "or", "xor"};

constexpr PrimitiveKind kText = PrimitiveKind::kText;
constexpr PrimitiveKind kImage = PrimitiveKind::kImage;
constexpr PrimitiveKind kNone = PrimitiveKind::kNone;

// Expands to an array followed by its element count, so kUnitNames gives 3 and kFillNames gives 9.
// sizeof counts the names only when given a real array.
#define WM_ENUM(names) names, static_cast<int>(sizeof names / sizeof names[0])

const char* const kViewSections[] = {"drawing",  "model",  "image",
                                     "document", "markup", "ecad"};

// A global key with its section. A section with several keys, like margin, has one row per key.
struct GlobalKey {
  const char* section;
  KeyRule rule;
};

// Each key name here appears in only one row, so GlobalSectionOfKey maps a key back to a single
// section.
const GlobalKey kGlobalKeys[] = {
    {"version",
     {"number", ValueKind::kInt, "1", nullptr, 0, IntRule::kVersion, kNone}},
    {"resolution",
     {"dpi", ValueKind::kInt, "300", nullptr, 0, IntRule::kResolution, kNone}},
    {"margin",
     {"top", ValueKind::kInt, "0", nullptr, 0, IntRule::kMargin, kNone}},
    {"margin",
     {"bottom", ValueKind::kInt, "0", nullptr, 0, IntRule::kMargin, kNone}},
    {"margin",
     {"left", ValueKind::kInt, "0", nullptr, 0, IntRule::kMargin, kNone}},
    {"margin",
     {"right", ValueKind::kInt, "0", nullptr, 0, IntRule::kMargin, kNone}},
    {"format",
     {"date", ValueKind::kString, "%B %d, %Y", nullptr, 0, IntRule::kAny,
      kNone}},
    {"format",
     {"time", ValueKind::kString, "%I:%M%p", nullptr, 0, IntRule::kAny, kNone}},
    {"style",
     {"wmprintfirst", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny,
      kNone}},
};

// The two counts each view section carries. They are matched whole, with no index suffix.
const KeyRule kCountKeys[] = {
    {"numtext", ValueKind::kInt, "0", nullptr, 0, IntRule::kCount, kNone},
    {"numimage", ValueKind::kInt, "0", nullptr, 0, IntRule::kCount, kNone},
};

// The fallbacks are the defaults of a fresh primitive, which is what every
// getter falls back to (the current value, or the same fixed default).
const KeyRule kPrimitiveKeys[] = {
    {"text", ValueKind::kString, "Label", nullptr, 0, IntRule::kAny, kText},
    {"textunittype", ValueKind::kEnum, "dpipixel", WM_ENUM(kUnitNames),
     IntRule::kAny, kText},
    {"textxbasetype", ValueKind::kEnum, "left", WM_ENUM(kXBaseNames),
     IntRule::kAny, kText},
    {"textybasetype", ValueKind::kEnum, "top", WM_ENUM(kYBaseNames),
     IntRule::kAny, kText},
    {"textbasexy", ValueKind::kPoint, "0, 0", nullptr, 0, IntRule::kAny, kText},
    {"justification", ValueKind::kEnum, "left", WM_ENUM(kJustificationNames),
     IntRule::kAny, kText},
    {"diagonal", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny, kText},
    {"angle", ValueKind::kInt, "45", nullptr, 0, IntRule::kAny, kText},
    {"color", ValueKind::kColour, "128, 128, 128", nullptr, 0, IntRule::kAny,
     kText},
    {"pos", ValueKind::kLegacy, "", nullptr, 0, IntRule::kAny, kText},
    {"escapement", ValueKind::kLegacy, "0", nullptr, 0, IntRule::kAny, kText},
    {"font", ValueKind::kString, "Arial", nullptr, 0, IntRule::kAny, kText},
    {"size", ValueKind::kInt, "10", nullptr, 0, IntRule::kFontSize, kText},
    {"bold", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny, kText},
    {"italic", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny, kText},
    {"underline", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny, kText},
    {"strikeout", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny, kText},
    {"filltype", ValueKind::kEnum, "none", WM_ENUM(kFillNames), IntRule::kAny,
     kText},
    {"image", ValueKind::kString, "", nullptr, 0, IntRule::kAny, kImage},
    {"imageunittype", ValueKind::kEnum, "dpipixel", WM_ENUM(kUnitNames),
     IntRule::kAny, kImage},
    {"imagexbasetype", ValueKind::kEnum, "left", WM_ENUM(kXBaseNames),
     IntRule::kAny, kImage},
    {"imageybasetype", ValueKind::kEnum, "top", WM_ENUM(kYBaseNames),
     IntRule::kAny, kImage},
    {"imagebasexy", ValueKind::kPoint, "0, 0", nullptr, 0, IntRule::kAny,
     kImage},
    {"usedeltax", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny, kImage},
    {"usedeltay", ValueKind::kFlag, "false", nullptr, 0, IntRule::kAny, kImage},
    {"deltaxy", ValueKind::kSize, "0, 0", nullptr, 0, IntRule::kAny, kImage},
    {"isotropic", ValueKind::kFlag, "true", nullptr, 0, IntRule::kAny, kImage},
    {"merge", ValueKind::kEnum, "copy", WM_ENUM(kMergeNames), IntRule::kAny,
     kImage},
    {"frame", ValueKind::kLegacy, "", nullptr, 0, IntRule::kAny, kImage},
};

#undef WM_ENUM

// Only the ASCII digits count.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsViewSection(const std::string& name) {
  for (const char* view : kViewSections) {
    if (name == view) return true;
  }
  return false;
}

// margin matches on its first row. The view and global section names share none, so at most one of
// IsGlobalSection and IsViewSection holds for a name.
bool IsGlobalSection(const std::string& name) {
  for (const GlobalKey& k : kGlobalKeys) {
    if (name == k.section) return true;
  }
  return false;
}

const KeyRule* FindGlobalKey(const std::string& section,
                             const std::string& key) {
  for (const GlobalKey& k : kGlobalKeys) {
    if (section == k.section && key == k.rule.name) return &k.rule;
  }
  return nullptr;
}

const KeyRule* FindCountKey(const std::string& key) {
  for (const KeyRule& rule : kCountKeys) {
    if (key == rule.name) return &rule;
  }
  return nullptr;
}

const KeyRule* FindPrimitiveKey(const std::string& name) {
  for (const KeyRule& rule : kPrimitiveKeys) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

// Splits off the trailing digits: text12 gives text and 12, numtext gives numtext and an empty
// suffix, and 42 gives an empty name and 42.
IndexedKey SplitIndexedKey(const std::string& key) {
  size_t split = key.size();
  while (split > 0 && IsDigit(key[split - 1])) --split;
  return {key.substr(0, split), key.substr(split)};
}

int ParseIndex(const std::string& digits) {
  // 0 means no valid index: an empty suffix, a leading zero as in 07, a non-digit, or a value past
  // INT_MAX such as 2147483648. Valid indexes therefore start at 1.
  if (digits.empty() || digits[0] == '0') return 0;
  int64_t n = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return 0;
    n = n * 10 + (c - '0');
    // n is at most INT_MAX before each step, so n * 10 + 9 stays inside int64_t and the check
    // catches the overflow before it can wrap.
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

bool IsKnownKey(const std::string& section, const std::string& key) {
  // Global sections are tried first. A view section accepts the count keys and any primitive key
  // with a positive index. It does not compare that index with numtext or numimage, nor the key's
  // primitive kind with anything.
  if (IsGlobalSection(section)) return FindGlobalKey(section, key) != nullptr;
  if (!IsViewSection(section)) return false;
  if (FindCountKey(key) != nullptr) return true;
  const IndexedKey split = SplitIndexedKey(key);
  return FindPrimitiveKey(split.name) != nullptr &&
         ParseIndex(split.digits) > 0;
}

std::string SuggestSection(const std::string& name) {
  // The name passes through TrimBlanks before matching. View sections are tried before global
  // ones, and the first match returns the table's own spelling.
  const std::string trimmed = TrimBlanks(name);
  const auto matches = [&](const char* known) {
    return EqualsIgnoringCase(trimmed, known);
  };
  for (const char* view : kViewSections) {
    if (matches(view)) return view;
  }
  for (const GlobalKey& k : kGlobalKeys) {
    if (matches(k.section)) return k.section;
  }
  return "";
}

std::string SuggestKey(const std::string& section, const std::string& key) {
  // For a global section, the section must already match exactly; only the key's case may differ.
  if (IsGlobalSection(section)) {
    for (const GlobalKey& k : kGlobalKeys) {
      if (section == k.section && EqualsIgnoringCase(key, k.rule.name))
        return k.rule.name;
    }
    return "";
  }
  if (!IsViewSection(section)) return "";
  for (const KeyRule& rule : kCountKeys) {
    if (EqualsIgnoringCase(key, rule.name)) return rule.name;
  }
  const IndexedKey split = SplitIndexedKey(key);
  // The digits are kept as written and appended to the table's name, so Text3 gives text3. text0,
  // or a name without digits, gives an empty string.
  if (ParseIndex(split.digits) == 0) return "";
  for (const KeyRule& rule : kPrimitiveKeys) {
    if (EqualsIgnoringCase(split.name, rule.name))
      return rule.name + split.digits;
  }
  return "";
}

// Returns the section of the row with this key name. Count keys and primitive keys give an empty
// string.
std::string GlobalSectionOfKey(const std::string& key) {
  for (const GlobalKey& k : kGlobalKeys) {
    if (key == k.rule.name) return k.section;
  }
  return "";
}

}  // namespace wmtool
