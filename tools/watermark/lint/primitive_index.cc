/*
 * Finds the text and image primitives of one view section in the order the component draws them.
 * IndexBound adds numtext and numimage as ReadIntValue reads them, each falling back to its key's
 * initial value. FindPrimitives splits each key of the section into a name and index digits, and
 * keeps only primitive-making keys whose index lies in 1..bound and whose last value is non-empty.
 * It then lists them by ascending index, the text before the image.
 */
#include "tools/watermark/lint/primitive_index.h"

#include <map>

#include "tools/watermark/lint/key_lookup.h"
#include "tools/watermark/lint/value_check.h"
#include "watermark/data/definition_keys.h"

namespace wmtool {

namespace def = watermark::definition;

int64_t IndexBound(const LocatedIni& ini, const std::string& section) {
  const auto count = [&](const def::Key& key) {
    return int64_t{ReadIntValue(ini.Find(section, key.name), key.initial.n[0])};
  };
  // With numtext 2 and numimage 1 the bound is 3, so "text3" and "image3" are still looked at; a
  // negative count lowers the bound.
  return count(def::kNumText) + count(def::kNumImage);
}

std::vector<FoundPrimitive> FindPrimitives(const LocatedIni& ini,
                                           const std::string& section) {
  std::vector<FoundPrimitive> found;
  const LocatedSection* s = ini.FindSection(section);
  if (s == nullptr) return found;
  const int64_t bound = IndexBound(ini, section);
  // index -> (text, image)
  std::map<int, std::pair<const LocatedEntry*, const LocatedEntry*>> slots;
  for (const auto& [key, entries] : s->keys) {
    const IndexedKey split = SplitIndexedKey(key);
    const def::Key* row = def::FindPrimitiveKey(split.name);
    if (row == nullptr || !row->makes_primitive) continue;
    const int index = ParseIndex(split.digits);
    if (index < 1 || index > bound || entries.back().value.empty()) continue;
    auto& slot = slots[index];
    (row->place == def::KeyPlace::kText ? slot.first : slot.second) =
        &entries.back();
  }
  for (const auto& [index, slot] : slots) {
    if (slot.first != nullptr) found.push_back({index, false, slot.first});
    if (slot.second != nullptr) found.push_back({index, true, slot.second});
  }
  return found;
}

}  // namespace wmtool
