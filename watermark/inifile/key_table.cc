#include "watermark/inifile/key_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "watermark/inifile/keyed_hash.h"

namespace watermark {
namespace {

// Up to this many keys a table is scanned: it needs no index, and most
// sections of a definition are that small.
constexpr size_t kMaxScanned = 8;
// More keys than a slot can number (the index has twice as many places).
// Far beyond what a section's bytes can hold.
constexpr size_t kMaxKeys = INT32_MAX;
// More bytes of keys and values than an item can place.
constexpr size_t kMaxBytes = UINT32_MAX;
// A batch of more bytes than this gives them to an empty table rather than
// have them copied.
constexpr size_t kMovedBytes = 64 * 1024;
// Replaced values are dropped from the buffer once they take more than
// half of it and more than this.
constexpr size_t kMinCompaction = 4096;

inline uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

inline uint32_t U32(size_t n) { return static_cast<uint32_t>(n); }

// Appends `key` (which may be empty), `value` and a NUL to `bytes`, growing
// it once: a value that only just fits must not double the buffer for its
// NUL.
void AppendPair(std::string& bytes, std::string_view key,
                std::string_view value) {
  const size_t needed = bytes.size() + key.size() + value.size() + 1;
  if (needed > kMaxBytes || needed < bytes.size())
    throw std::length_error("too many bytes in a section");
  if (needed > bytes.capacity()) bytes.reserve(needed);
  bytes.append(key).append(value).push_back('\0');
}

}  // namespace

// Inlined where tables are filled and searched: a call costs as much as a
// probe.
__attribute__((always_inline)) inline KeyTable::Spot KeyTable::Locate(
    std::string_view key, uint64_t hash) const {
  if (slots_.empty()) {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (KeyOf(items_[i]) == key) return Spot{i, 0};
    }
    return Spot{kNone, 0};
  }
  const size_t mask = slots_.size() - 1;
  const uint32_t low = U32(mask);
  const uint32_t tag = Tag(hash) & ~low;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot == 0) return Spot{kNone, i};
    if ((slot & ~low) == tag) {
      const size_t item = (slot & low) - 1;
      if (KeyOf(items_[item]) == key) return Spot{item, i};
    }
  }
}

KeyTable::Slot KeyTable::SlotOf(size_t index, uint64_t hash) const {
  const uint32_t low = U32(slots_.size() - 1);
  return (Tag(hash) & ~low) | U32(index + 1);
}

void KeyTable::Place(size_t index, uint64_t hash) {
  // Every key is different: it goes to the first empty slot of its run.
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(hash) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = SlotOf(index, hash);
}

size_t KeyTable::IndexSizeFor(size_t count) {
  if (count <= kMaxScanned) return 0;
  if (count > kMaxKeys) throw std::length_error("too many keys in a section");
  size_t size = 2 * kMaxScanned;
  while (size < 2 * count) size *= 2;
  return size;
}

void KeyTable::ReserveIndex(size_t count) {
  const size_t size = IndexSizeFor(count);
  if (size <= slots_.size()) return;
  slots_.assign(size, 0);
  for (size_t i = 0; i < items_.size(); ++i)
    Place(i, KeyedHash(KeyOf(items_[i])));
}

void KeyTable::Batch::Add(std::string_view key, std::string_view value) {
  const size_t at = bytes_.size();
  AppendPair(bytes_, key, value);
  items_.push_back(
      Item{U32(at), U32(key.size()), U32(at + key.size()), U32(value.size())});
  hashes_.push_back(KeyedHash(key));
}

void KeyTable::Batch::Clear() {
  bytes_.clear();
  items_.clear();
  hashes_.clear();
}

void KeyTable::SetAll(Batch& batch) {
  if (!items_.empty()) {
    for (const Item& item : batch.items_) {
      Set(std::string_view(batch.bytes_.data() + item.key, item.key_size),
          std::string_view(batch.bytes_.data() + item.value, item.value_size));
    }
    batch.Clear();
    return;
  }
  // An empty table takes the batch's bytes whole, copied or (when many)
  // moved, and indexes them once.
  Clear();
  if (batch.bytes_.size() > kMovedBytes) {
    bytes_.swap(batch.bytes_);
  } else {
    bytes_ = batch.bytes_;
  }
  items_.reserve(batch.items_.size());
  ReserveIndex(batch.items_.size());
  for (size_t i = 0; i < batch.items_.size(); ++i) {
    const Item& item = batch.items_[i];
    const std::string_view key = KeyOf(item);
    const uint64_t hash = batch.hashes_[i];
    const Spot spot = Locate(key, hash);
    if (spot.item == kNone) {
      items_.push_back(item);
      if (!slots_.empty()) slots_[spot.slot] = SlotOf(items_.size() - 1, hash);
      continue;
    }
    // A later line of the same key: its value replaces the earlier one.
    Item& earlier = items_[spot.item];
    dead_bytes_ += earlier.value_size + 1 + item.key_size;
    earlier.value = item.value;
    earlier.value_size = item.value_size;
  }
  batch.Clear();
  CompactIfWasteful();
}

std::optional<std::string_view> KeyTable::Find(std::string_view key) const {
  const Spot spot = Locate(key, slots_.empty() ? 0 : KeyedHash(key));
  if (spot.item == kNone) return std::nullopt;
  return ValueOf(items_[spot.item]);
}

void KeyTable::Set(std::string_view key, std::string_view value) {
  if (items_.size() >= kMaxScanned && 2 * (items_.size() + 1) > slots_.size())
    ReserveIndex(items_.size() + 1);
  const uint64_t hash = slots_.empty() ? 0 : KeyedHash(key);
  const Spot spot = Locate(key, hash);
  if (spot.item == kNone) {
    const size_t at = bytes_.size();
    AppendPair(bytes_, key, value);
    items_.push_back(Item{U32(at), U32(key.size()), U32(at + key.size()),
                          U32(value.size())});
    if (!slots_.empty()) slots_[spot.slot] = SlotOf(items_.size() - 1, hash);
    return;
  }
  Item& item = items_[spot.item];
  if (value.size() <= item.value_size) {
    // Fits where the old value was: written over it.
    char* at = &bytes_[item.value];
    std::memcpy(at, value.data(), value.size());
    at[value.size()] = '\0';
    dead_bytes_ += item.value_size - value.size();
  } else {
    const size_t at = bytes_.size();
    AppendPair(bytes_, std::string_view(), value);
    dead_bytes_ += item.value_size + 1;
    item.value = U32(at);
  }
  item.value_size = U32(value.size());
  CompactIfWasteful();
}

void KeyTable::Clear() {
  std::string().swap(bytes_);
  std::vector<Item>().swap(items_);
  std::vector<Slot>().swap(slots_);
  dead_bytes_ = 0;
}

void KeyTable::CompactIfWasteful() {
  if (dead_bytes_ <= kMinCompaction || dead_bytes_ <= bytes_.size() / 2) return;
  std::string live;
  live.reserve(bytes_.size() - dead_bytes_);
  for (Item& item : items_) {
    const size_t key = live.size();
    AppendPair(live, KeyOf(item), ValueOf(item));
    item.key = U32(key);
    item.value = U32(key + item.key_size);
  }
  bytes_.swap(live);
  dead_bytes_ = 0;
}

void KeyTable::ForEachInOrder(
    const std::function<void(std::string_view key, std::string_view value)>& fn)
    const {
  std::vector<const Item*> order;
  order.reserve(items_.size());
  for (const Item& item : items_) order.push_back(&item);
  std::sort(order.begin(), order.end(), [this](const Item* a, const Item* b) {
    return KeyOf(*a) < KeyOf(*b);
  });
  for (const Item* item : order) fn(KeyOf(*item), ValueOf(*item));
}

}  // namespace watermark
