#include "watermark/inifile/key_table.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>

namespace watermark {
namespace {

// More keys than a slot can number. Far beyond what memory holds: every
// key costs more than 40 bytes.
constexpr size_t kMaxKeys = UINT32_MAX - 1;
constexpr size_t kMinSlots = 8;
// Replaced values are dropped from the buffer once they take more than
// half of it and more than this.
constexpr size_t kMinCompaction = 4096;

// The hash's secret: drawn once per process, so that where a key lands
// cannot be known in advance and nobody can prepare a definition whose
// keys all collide.
uint64_t Seed() {
  static const uint64_t seed = [] {
    uint64_t s = static_cast<uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      s ^= (uint64_t{device()} << 32) ^ uint64_t { device() };
    } catch (...) {
      // No random device: the clock alone.
    }
    return s;
  }();
  return seed;
}

// The 128-bit product of a and b, its halves folded into 64 bits.
inline uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

inline uint64_t Load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A keyed hash of `bytes`, eight bytes at a step. Definition keys are short,
// so the last step reads its up to eight bytes in two overlapping halves
// rather than byte by byte.
uint64_t Hash(std::string_view bytes) {
  constexpr uint64_t k0 = 0xa0761d6478bd642full;
  constexpr uint64_t k1 = 0xe7037ed1a0b428dbull;
  constexpr uint64_t k2 = 0x8ebc6af09c88c6e3ull;
  const uint64_t seed = Seed();
  const char* p = bytes.data();
  size_t n = bytes.size();
  uint64_t h = seed ^ Fold(n ^ k0, k1);
  for (; n > 8; n -= 8, p += 8) h = Fold(h ^ Load64(p), k1);
  uint64_t last = 0;
  if (n >= 4) {
    last = (Load32(p) << 32) | Load32(p + n - 4);
  } else if (n > 0) {
    const auto byte = [p](size_t i) {
      return uint64_t{static_cast<unsigned char>(p[i])};
    };
    last = (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1);
  }
  return Fold(h ^ last ^ k2, (seed ^ k2) | 1);
}

inline uint32_t Tag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

}  // namespace

void KeyTable::Batch::Add(std::string_view key, std::string_view value) {
  Item item;
  item.key = bytes_.size();
  item.key_size = key.size();
  item.value = item.key + key.size();
  item.value_size = value.size();
  bytes_.append(key).append(value).push_back('\0');
  items_.push_back(item);
}

void KeyTable::Batch::Clear() {
  bytes_.clear();
  items_.clear();
}

KeyTable::Slot* KeyTable::Probe(std::string_view key, uint64_t hash) {
  return const_cast<Slot*>(std::as_const(*this).Probe(key, hash));
}

const KeyTable::Slot* KeyTable::Probe(std::string_view key,
                                      uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = Tag(hash);
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index == 0) return &slot;
    if (slot.hash == tag && KeyOf(items_[slot.index - 1]) == key) return &slot;
  }
}

void KeyTable::Reserve(size_t count) {
  if (count > kMaxKeys) throw std::length_error("too many keys in a section");
  size_t capacity = std::max(slots_.size(), kMinSlots);
  while (capacity < 2 * count) capacity *= 2;
  if (capacity == slots_.size()) return;
  std::vector<Slot> old(capacity, Slot{0, 0});
  old.swap(slots_);
  // Every key is different: each goes to the first empty slot of its run.
  const size_t mask = capacity - 1;
  for (const Slot& slot : old) {
    if (slot.index == 0) continue;
    const Item& item = items_[slot.index - 1];
    size_t i = static_cast<size_t>(Hash(KeyOf(item))) & mask;
    while (slots_[i].index != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void KeyTable::Insert(Slot* at, uint64_t hash, const Item& item) {
  items_.push_back(item);
  *at = Slot{static_cast<uint32_t>(items_.size()), Tag(hash)};
}

void KeyTable::Assign(const Batch& batch) {
  Clear();
  bytes_ = batch.bytes_;
  items_.reserve(batch.items_.size());
  Reserve(batch.items_.size());
  for (const Item& item : batch.items_) {
    const std::string_view key = KeyOf(item);
    const uint64_t hash = Hash(key);
    Slot* slot = Probe(key, hash);
    if (slot->index == 0) {
      Insert(slot, hash, item);
      continue;
    }
    // A later line of the same key: its value replaces the earlier one.
    Item& earlier = items_[slot->index - 1];
    dead_bytes_ += earlier.value_size + 1 + item.key_size;
    earlier.value = item.value;
    earlier.value_size = item.value_size;
  }
  CompactIfWasteful();
}

std::optional<std::string_view> KeyTable::Find(std::string_view key) const {
  if (items_.empty()) return std::nullopt;
  const Slot* slot = Probe(key, Hash(key));
  if (slot->index == 0) return std::nullopt;
  return ValueOf(items_[slot->index - 1]);
}

void KeyTable::Set(std::string_view key, std::string_view value) {
  Reserve(items_.size() + 1);
  const uint64_t hash = Hash(key);
  Slot* slot = Probe(key, hash);
  if (slot->index == 0) {
    Item item;
    item.key = bytes_.size();
    item.key_size = key.size();
    item.value = item.key + key.size();
    item.value_size = value.size();
    bytes_.append(key).append(value).push_back('\0');
    Insert(slot, hash, item);
    return;
  }
  Item& item = items_[slot->index - 1];
  if (value.size() <= item.value_size) {
    // Fits where the old value was: written over it.
    char* at = &bytes_[item.value];
    std::memcpy(at, value.data(), value.size());
    at[value.size()] = '\0';
    dead_bytes_ += item.value_size - value.size();
  } else {
    dead_bytes_ += item.value_size + 1;
    item.value = bytes_.size();
    bytes_.append(value).push_back('\0');
  }
  item.value_size = value.size();
  CompactIfWasteful();
}

void KeyTable::Clear() {
  bytes_.clear();
  items_.clear();
  slots_.clear();
  dead_bytes_ = 0;
}

void KeyTable::CompactIfWasteful() {
  if (dead_bytes_ <= kMinCompaction || dead_bytes_ <= bytes_.size() / 2) return;
  std::string live;
  live.reserve(bytes_.size() - dead_bytes_);
  for (Item& item : items_) {
    const size_t key = live.size();
    live.append(KeyOf(item)).append(ValueOf(item)).push_back('\0');
    item.key = key;
    item.value = key + item.key_size;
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
