/*
 * Answers lookups on the component's key table by name: which kind of section a name is, whether a
 * key is read there, and the spelling probably meant by an unknown name. View-section keys may
 * carry a trailing index, which must be a positive decimal without a leading zero.
 */
#include "tools/watermark/lint/key_lookup.h"

#include <climits>
#include <cstdint>

#include "tools/watermark/lint/lint_text.h"

namespace wmtool {
namespace {

namespace def = watermark::definition;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPrimitiveKey(const Key& key) {
  return key.place == def::KeyPlace::kText ||
         key.place == def::KeyPlace::kImage;
}

}  // namespace

const Section* FindSection(const std::string& name) {
  return def::FindSection(name);
}

bool IsViewSection(const std::string& name) {
  const Section* s = FindSection(name);
  return s != nullptr && s->view >= 0;
}

bool IsGlobalSection(const std::string& name) {
  const Section* s = FindSection(name);
  return s != nullptr && s->view < 0;
}

IndexedKey SplitIndexedKey(const std::string& key) {
  // Only trailing digits are split off: "a1b2" gives "a1b" and "2", and an all-digit key gives ""
  // and itself.
  size_t split = key.size();
  while (split > 0 && IsDigit(key[split - 1])) --split;
  return {key.substr(0, split), key.substr(split)};
}

int ParseIndex(const std::string& digits) {
  // A leading zero names no index, so "07" and "0" give 0. The 64-bit sum is checked after each
  // digit, so "2147483648" gives 0 without overflowing.
  if (digits.empty() || digits[0] == '0') return 0;
  int64_t n = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return 0;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

bool IsViewKey(const std::string& key) {
  if (def::FindPageKey(key) != nullptr) return true;
  const IndexedKey split = SplitIndexedKey(key);
  // A primitive key needs a valid index, so a bare primitive name or one ending in "0" is not a
  // view key.
  return def::FindPrimitiveKey(split.name) != nullptr &&
         ParseIndex(split.digits) > 0;
}

bool IsKnownKey(const std::string& section, const std::string& key) {
  // Global keys are looked up per section; any view key is accepted in any view section.
  if (IsGlobalSection(section))
    return def::FindGlobalKey(section, key) != nullptr;
  return IsViewSection(section) && IsViewKey(key);
}

std::string SuggestSection(const std::string& name) {
  const std::string trimmed = TrimBlanks(name);
  for (const Section* s : def::kViewSections) {
    if (EqualsIgnoringCase(trimmed, s->name)) return s->name;
  }
  for (const Section* s : def::kGlobalSections) {
    if (EqualsIgnoringCase(trimmed, s->name)) return s->name;
  }
  return "";
}

std::string SuggestKey(const std::string& section, const std::string& key) {
  if (IsGlobalSection(section)) {
    for (const Key* k : def::AllKeys()) {
      if (k->place == def::KeyPlace::kGlobal && section == k->section->name &&
          EqualsIgnoringCase(key, k->name)) {
        return k->name;
      }
    }
    return "";
  }
  if (!IsViewSection(section)) return "";
  // Page keys are tried before primitive keys, and the first letter-case match in AllKeys order
  // wins.
  for (const Key* k : def::AllKeys()) {
    if (k->place == def::KeyPlace::kPage && EqualsIgnoringCase(key, k->name))
      return k->name;
  }
  const IndexedKey split = SplitIndexedKey(key);
  // A primitive suggestion keeps the digits as written, so a key without a valid index gets none.
  if (ParseIndex(split.digits) == 0) return "";
  for (const Key* k : def::AllKeys()) {
    if (IsPrimitiveKey(*k) && EqualsIgnoringCase(split.name, k->name))
      return k->name + split.digits;
  }
  return "";
}

std::string GlobalSectionOfKey(const std::string& key) {
  for (const Key* k : def::AllKeys()) {
    if (k->place == def::KeyPlace::kGlobal && key == k->name)
      return k->section->name;
  }
  return "";
}

}  // namespace wmtool
