#include "tools/watermark/lint/definition_keys.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "tools/watermark/lint/lint_text.h"
#include "watermark/data/definition_names.h"

namespace wmtool {
namespace {

namespace def = watermark::definition;

constexpr PrimitiveKind kText = PrimitiveKind::kText;
constexpr PrimitiveKind kImage = PrimitiveKind::kImage;
constexpr PrimitiveKind kNone = PrimitiveKind::kNone;

// A table of names and its count, as KeyRule holds them.
#define WM_ENUM(names) def::names, def::CountOf(def::names)

// Fallbacks as messages show them.
std::string Number(int v) { return std::to_string(v); }
std::string Numbers(const int* v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i > 0 ? ", " : "") + Number(v[i]);
  return out;
}
const char* Flag(bool v) { return v ? def::kTrue : def::kFalse; }

struct GlobalKey {
  const char* section;
  KeyRule rule;
};

const GlobalKey kGlobalKeys[] = {
    {def::kVersionSection,
     {def::kVersionKey, ValueKind::kInt, Number(def::kUnstatedVersion), nullptr,
      0, IntRule::kVersion, kNone}},
    {def::kResolutionSection,
     {def::kResolutionKey, ValueKind::kInt, Number(def::kDefaultResolution),
      nullptr, 0, IntRule::kResolution, kNone}},
    {def::kMarginSection,
     {def::kTopMarginKey, ValueKind::kInt, Number(def::kDefaultMargin), nullptr,
      0, IntRule::kMargin, kNone}},
    {def::kMarginSection,
     {def::kBottomMarginKey, ValueKind::kInt, Number(def::kDefaultMargin),
      nullptr, 0, IntRule::kMargin, kNone}},
    {def::kMarginSection,
     {def::kLeftMarginKey, ValueKind::kInt, Number(def::kDefaultMargin),
      nullptr, 0, IntRule::kMargin, kNone}},
    {def::kMarginSection,
     {def::kRightMarginKey, ValueKind::kInt, Number(def::kDefaultMargin),
      nullptr, 0, IntRule::kMargin, kNone}},
    {def::kFormatSection,
     {def::kDateFormatKey, ValueKind::kString, def::kDefaultDateFormat, nullptr,
      0, IntRule::kAny, kNone}},
    {def::kFormatSection,
     {def::kTimeFormatKey, ValueKind::kString, def::kDefaultTimeFormat, nullptr,
      0, IntRule::kAny, kNone}},
    {def::kStyleSection,
     {def::kPrintFirstKey, ValueKind::kFlag, Flag(def::kDefaultPrintFirst),
      nullptr, 0, IntRule::kAny, kNone}},
};

const KeyRule kCountKeys[] = {
    {def::kNumTextKey, ValueKind::kInt, Number(def::kDefaultCount), nullptr, 0,
     IntRule::kCount, kNone},
    {def::kNumImageKey, ValueKind::kInt, Number(def::kDefaultCount), nullptr, 0,
     IntRule::kCount, kNone},
};

// The four anchoring keys of a kind of primitive.
#define WM_ANCHOR_KEYS(keys, kind)                                             \
  {keys.unit_type,                                                             \
   ValueKind::kEnum,                                                           \
   def::kUnitTypeNames[def::kDefaultUnitType],                                 \
   WM_ENUM(kUnitTypeNames),                                                    \
   IntRule::kAny,                                                              \
   kind},                                                                      \
      {keys.x_base_type,                                                       \
       ValueKind::kEnum,                                                       \
       def::kXBaseTypeNames[def::kDefaultXBaseType],                           \
       WM_ENUM(kXBaseTypeNames),                                               \
       IntRule::kAny,                                                          \
       kind},                                                                  \
      {keys.y_base_type,                                                       \
       ValueKind::kEnum,                                                       \
       def::kYBaseTypeNames[def::kDefaultYBaseType],                           \
       WM_ENUM(kYBaseTypeNames),                                               \
       IntRule::kAny,                                                          \
       kind},                                                                  \
  {                                                                            \
    keys.base_xy, ValueKind::kPoint, Numbers(def::kDefaultBaseXY, 2), nullptr, \
        0, IntRule::kAny, kind                                                 \
  }

// The fallbacks are the defaults of a fresh primitive, which is what every
// getter falls back to (the current value, or the same fixed default).
const KeyRule kPrimitiveKeys[] = {
    {def::kTextKey, ValueKind::kString, def::kDefaultText, nullptr, 0,
     IntRule::kAny, kText},
    WM_ANCHOR_KEYS(def::kTextAnchorKeys, kText),
    {def::kJustificationKey, ValueKind::kEnum,
     def::kJustificationNames[def::kDefaultJustification],
     WM_ENUM(kJustificationNames), IntRule::kAny, kText},
    {def::kDiagonalKey, ValueKind::kFlag, Flag(def::kDefaultDiagonal), nullptr,
     0, IntRule::kAny, kText},
    {def::kAngleKey, ValueKind::kInt, Number(def::kDefaultAngle), nullptr, 0,
     IntRule::kAny, kText},
    {def::kColorKey, ValueKind::kColour, Numbers(def::kDefaultColor, 3),
     nullptr, 0, IntRule::kAny, kText},
    {def::kLegacyPositionKey, ValueKind::kLegacy, "", nullptr, 0, IntRule::kAny,
     kText},
    {def::kLegacyEscapementKey, ValueKind::kLegacy,
     Number(def::kDefaultLegacyEscapement), nullptr, 0, IntRule::kAny, kText},
    {def::kFontKey, ValueKind::kString, def::kDefaultFont, nullptr, 0,
     IntRule::kAny, kText},
    {def::kSizeKey, ValueKind::kInt, Number(def::kDefaultFontSize), nullptr, 0,
     IntRule::kFontSize, kText},
    {def::kBoldKey, ValueKind::kFlag, Flag(def::kDefaultFontStyle), nullptr, 0,
     IntRule::kAny, kText},
    {def::kItalicKey, ValueKind::kFlag, Flag(def::kDefaultFontStyle), nullptr,
     0, IntRule::kAny, kText},
    {def::kUnderlineKey, ValueKind::kFlag, Flag(def::kDefaultFontStyle),
     nullptr, 0, IntRule::kAny, kText},
    {def::kStrikeoutKey, ValueKind::kFlag, Flag(def::kDefaultFontStyle),
     nullptr, 0, IntRule::kAny, kText},
    {def::kFillTypeKey, ValueKind::kEnum,
     def::kFillTypeNames[def::kDefaultFillType], WM_ENUM(kFillTypeNames),
     IntRule::kAny, kText},
    {def::kImageKey, ValueKind::kString, "", nullptr, 0, IntRule::kAny, kImage},
    WM_ANCHOR_KEYS(def::kImageAnchorKeys, kImage),
    {def::kUseDeltaXKey, ValueKind::kFlag, Flag(def::kDefaultUseDelta), nullptr,
     0, IntRule::kAny, kImage},
    {def::kUseDeltaYKey, ValueKind::kFlag, Flag(def::kDefaultUseDelta), nullptr,
     0, IntRule::kAny, kImage},
    {def::kDeltaXYKey, ValueKind::kSize, Numbers(def::kDefaultDeltaXY, 2),
     nullptr, 0, IntRule::kAny, kImage},
    {def::kIsotropicKey, ValueKind::kFlag, Flag(def::kDefaultIsotropic),
     nullptr, 0, IntRule::kAny, kImage},
    {def::kMergeKey, ValueKind::kEnum,
     def::kMergeModeNames[def::kDefaultMergeMode], WM_ENUM(kMergeModeNames),
     IntRule::kAny, kImage},
    {def::kLegacyFrameKey, ValueKind::kLegacy, "", nullptr, 0, IntRule::kAny,
     kImage},
};

#undef WM_ANCHOR_KEYS
#undef WM_ENUM

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsViewSection(const std::string& name) {
  for (const char* view : def::kViewSections) {
    if (name == view) return true;
  }
  return false;
}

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

IndexedKey SplitIndexedKey(const std::string& key) {
  size_t split = key.size();
  while (split > 0 && IsDigit(key[split - 1])) --split;
  return {key.substr(0, split), key.substr(split)};
}

int ParseIndex(const std::string& digits) {
  if (digits.empty() || digits[0] == '0') return 0;
  int64_t n = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return 0;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

bool IsKnownKey(const std::string& section, const std::string& key) {
  if (IsGlobalSection(section)) return FindGlobalKey(section, key) != nullptr;
  if (!IsViewSection(section)) return false;
  if (FindCountKey(key) != nullptr) return true;
  const IndexedKey split = SplitIndexedKey(key);
  return FindPrimitiveKey(split.name) != nullptr &&
         ParseIndex(split.digits) > 0;
}

std::string SuggestSection(const std::string& name) {
  const std::string trimmed = TrimBlanks(name);
  const auto matches = [&](const char* known) {
    return EqualsIgnoringCase(trimmed, known);
  };
  for (const char* view : def::kViewSections) {
    if (matches(view)) return view;
  }
  for (const GlobalKey& k : kGlobalKeys) {
    if (matches(k.section)) return k.section;
  }
  return "";
}

std::string SuggestKey(const std::string& section, const std::string& key) {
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
  if (ParseIndex(split.digits) == 0) return "";
  for (const KeyRule& rule : kPrimitiveKeys) {
    if (EqualsIgnoringCase(split.name, rule.name))
      return rule.name + split.digits;
  }
  return "";
}

std::string GlobalSectionOfKey(const std::string& key) {
  for (const GlobalKey& k : kGlobalKeys) {
    if (key == k.rule.name) return k.section;
  }
  return "";
}

}  // namespace wmtool
