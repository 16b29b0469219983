#include "watermark/inifile/ini_file_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "watermark/inifile/ini_file.h"
#include "watermark/inifile/sections.h"

namespace watermark {

namespace {

// The most keys, and bytes of keys and values, gathered before they are
// put into their section.
constexpr size_t kMaxBatchKeys = 4096;
constexpr size_t kMaxBatchBytes = 256 * 1024;

// Sections are checked for names started again once there are kGrowth
// times as many as after the last check, and at least kGrowth times this
// many: what is held stays within kGrowth times the names that differ.
constexpr size_t kGrowth = 4;
constexpr size_t kMinChecked = 4096;

// Up to eight bytes of `name` from `at` on, as a number that orders as the
// bytes do; bytes past the name's end count as 0.
inline uint64_t KeyAt(std::string_view name, size_t at) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (at + i < name.size()) key |= static_cast<unsigned char>(name[at + i]);
  }
  return key;
}

// Sorts the entries of `entries` from `from` on by `before`, which orders
// them by their names (`name_of`) first.
//
// Sorting many names by comparing them is mostly mispredicted branches: the
// entries are ordered by the eight bytes that follow the prefix all names
// share, read as a number, in a radix sort; only entries of equal numbers
// are compared.
template <typename Entry, typename NameOf, typename Before>
void SortByName(std::vector<Entry>& entries, size_t from, NameOf name_of,
                Before before) {
  const size_t n = entries.size() - from;
  Entry* const first = entries.data() + from;
  constexpr size_t kRadixFrom = 256;
  if (n < kRadixFrom) {
    std::sort(first, first + n, before);
    return;
  }
  const std::string_view head = name_of(first[0]);
  size_t common = head.size();
  for (size_t i = 1; i < n && common > 0; ++i) {
    const std::string_view name = name_of(first[i]);
    const size_t limit = std::min(common, name.size());
    size_t same = 0;
    while (same < limit && name[same] == head[same]) ++same;
    common = same;
  }
  struct Keyed {
    uint64_t key;
    size_t index;
  };
  std::vector<Keyed> keyed(n);
  std::vector<Keyed> spare(n);
  // counts[b][v]: the keys whose byte b (0: the lowest) is v.
  std::vector<size_t> counts(8 * 256, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = KeyAt(name_of(first[i]), common);
    keyed[i] = Keyed{key, i};
    for (size_t b = 0; b < 8; ++b)
      ++counts[b * 256 + ((key >> (8 * b)) & 0xFF)];
  }
  for (size_t b = 0; b < 8; ++b) {
    size_t* const count = &counts[b * 256];
    if (count[(keyed[0].key >> (8 * b)) & 0xFF] == n) continue;  // one value
    size_t at = 0;
    for (size_t v = 0; v < 256; ++v) {
      const size_t c = count[v];
      count[v] = at;
      at += c;
    }
    for (const Keyed& k : keyed) spare[count[(k.key >> (8 * b)) & 0xFF]++] = k;
    keyed.swap(spare);
  }
  std::vector<Entry> sorted;
  sorted.reserve(n);
  for (const Keyed& k : keyed) sorted.push_back(first[k.index]);
  // Entries of one number: the bytes after the eight tell them apart.
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && keyed[j].key == keyed[i].key) ++j;
    if (j - i > 1)
      std::sort(sorted.begin() + static_cast<ptrdiff_t>(i),
                sorted.begin() + static_cast<ptrdiff_t>(j), before);
    i = j;
  }
  std::copy(sorted.begin(), sorted.end(), first);
}

}  // namespace

IniFileBuilder::IniFileBuilder(IniFile& store)
    : store_(store), checked_(kMinChecked) {}

IniFileBuilder::~IniFileBuilder() = default;

void IniFileBuilder::Flush() { sections_.back().keys.SetAll(batch_); }

void IniFileBuilder::Add(std::string_view key, std::string_view value) {
  if (!open_) return;
  batch_.Add(key, value);
  if (batch_.size() >= kMaxBatchKeys || batch_.ByteSize() >= kMaxBatchBytes)
    Flush();
}

void IniFileBuilder::CloseSection() {
  if (!open_) return;
  Flush();
  open_ = false;
}

void IniFileBuilder::StartSection(std::string_view name) {
  CloseSection();
  open_ = true;
  if (!sections_.empty()) {
    const int order = name.compare(View(sections_.back().name));
    if (order == 0) {  // started again at once: the same section, emptied
      sections_.back().keys.Clear();
      return;
    }
    if (order < 0 && in_order_) {
      // Out of order from here on; the sections so far are sorted already.
      in_order_ = false;
      for (size_t i = 0; i < sections_.size(); ++i)
        sorted_.push_back(Named{sections_[i].name, i});
    }
  }
  // (Names in byte order cannot repeat but at once.)
  if (!in_order_ && sections_.size() >= kGrowth * checked_) DropRestarted();
  sections_.push_back(Section{Name{names_.size(), name.size()}, KeyTable()});
  names_.append(name);
}

void IniFileBuilder::SortNames() {
  const size_t from = sorted_.size();
  if (from == sections_.size()) return;
  for (size_t i = from; i < sections_.size(); ++i)
    sorted_.push_back(Named{sections_[i].name, i});
  // Compared as views of one buffer, so that sorting visits no section.
  const auto before = [this](const Named& a, const Named& b) {
    const int order = View(a.name).compare(View(b.name));
    return order < 0 || (order == 0 && a.place < b.place);
  };
  SortByName(
      sorted_, from, [this](const Named& e) { return View(e.name); }, before);
  std::inplace_merge(sorted_.begin(),
                     sorted_.begin() + static_cast<ptrdiff_t>(from),
                     sorted_.end(), before);
}

void IniFileBuilder::DropRestarted() {
  SortNames();
  std::vector<bool> dropped(sections_.size(), false);
  size_t drops = 0;
  for (size_t i = 0; i + 1 < sorted_.size(); ++i) {
    if (View(sorted_[i].name) == View(sorted_[i + 1].name)) {
      dropped[sorted_[i].place] = true;
      ++drops;
    }
  }
  if (drops > 0) {
    std::vector<Section> kept;
    std::string names;
    std::vector<size_t> new_place(sections_.size());
    for (size_t i = 0; i < sections_.size(); ++i) {
      if (dropped[i]) continue;
      const std::string_view name = View(sections_[i].name);
      new_place[i] = kept.size();
      kept.push_back(Section{Name{names.size(), name.size()},
                             std::move(sections_[i].keys)});
      names.append(name);
    }
    sections_.swap(kept);
    names_.swap(names);
    std::vector<Named> sorted;
    sorted.reserve(sections_.size());
    for (const Named& named : sorted_) {
      if (dropped[named.place]) continue;
      const size_t place = new_place[named.place];
      sorted.push_back(Named{sections_[place].name, place});
    }
    sorted_.swap(sorted);
  }
  checked_ = std::max(sections_.size(), kMinChecked);
}

void IniFileBuilder::Finish() {
  CloseSection();
  // The sections in byte order of their names (definitions are mostly
  // written in that order already); of one name, the last started wins.
  if (!in_order_) SortNames();
  IniFile::Sections& sections = *store_.sections_;
  for (size_t i = 0; i < sections_.size(); ++i) {
    // Out of order, the sections are visited far apart: ask for one a few
    // places ahead while this one is stored.
    constexpr size_t kAhead = 8;
    if (!in_order_ && i + kAhead < sorted_.size())
      __builtin_prefetch(&sections_[sorted_[i + kAhead].place]);
    const size_t place = in_order_ ? i : sorted_[i].place;
    const std::string_view name = View(sections_[place].name);
    if (!in_order_ && i + 1 < sorted_.size() &&
        View(sorted_[i + 1].name) == name) {
      continue;
    }
    KeyTable& keys = sections_[place].keys;
    auto it = sections.end();
    if (!sections.empty() && !(std::prev(it)->first < name))
      it = sections.lower_bound(name);
    if (it != sections.end() && it->first == name) {
      it->second = std::move(keys);
    } else {
      sections.emplace_hint(it, std::string(name), std::move(keys));
    }
  }
  sections_.clear();
  names_.clear();
  sorted_.clear();
  in_order_ = true;
  checked_ = kMinChecked;
}

}  // namespace watermark
