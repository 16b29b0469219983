#ifndef WATERMARK_INIFILE_KEY_TABLE_H_
#define WATERMARK_INIFILE_KEY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace watermark {

// The keys and values of one section of a definition: byte strings of any
// content (NUL bytes included), each key at most once. A key is found
// through a hash of its bytes, so that neither adding nor finding depends
// on the order in which keys come; the keys are put in byte order
// (std::less<std::string>) only when they are listed.
//
// The bytes of all keys and values live in one buffer, each value followed
// by a NUL, so that a value can be scanned as a C string (up to its first
// NUL byte).
//
// Not thread-safe: one thread at a time.
class KeyTable {
 public:
  // Where one key and its value lie in a buffer of bytes.
  struct Item {
    size_t key;
    size_t key_size;
    size_t value;
    size_t value_size;
  };

  // Keys and values collected in turn and not yet indexed, for `Assign`.
  // Clearing keeps the memory, so that one batch serves many sections.
  class Batch {
   public:
    void Add(std::string_view key, std::string_view value);
    void Clear();

   private:
    friend class KeyTable;
    std::string bytes_;
    std::vector<Item> items_;
  };

  KeyTable() = default;

  // Replaces the content with the keys and values of `batch`; of several
  // with the same key, the last one's value is kept.
  void Assign(const Batch& batch);

  // The value under `key`, or nothing. The view's bytes are followed by a
  // NUL; it is valid until the table next changes.
  std::optional<std::string_view> Find(std::string_view key) const;

  // Sets the value under `key`, adding the key when it is missing. Neither
  // view may point into the table.
  void Set(std::string_view key, std::string_view value);

  // Removes every key.
  void Clear();

  size_t size() const { return items_.size(); }

  // Calls `fn` with each key and its value, in byte order of the keys. `fn`
  // must not change the table.
  void ForEachInOrder(
      const std::function<void(std::string_view key, std::string_view value)>&
          fn) const;

 private:
  // One place of the hash index: 0 for empty, otherwise the item's index + 1
  // and the high half of its key's hash (compared before the keys are).
  struct Slot {
    uint32_t index;
    uint32_t hash;
  };

  std::string_view KeyOf(const Item& item) const {
    return std::string_view(bytes_.data() + item.key, item.key_size);
  }
  std::string_view ValueOf(const Item& item) const {
    return std::string_view(bytes_.data() + item.value, item.value_size);
  }
  // The slot that holds `key`, or the empty slot where it would go. The
  // index must have room.
  Slot* Probe(std::string_view key, uint64_t hash);
  const Slot* Probe(std::string_view key, uint64_t hash) const;
  // Makes the index large enough for `count` keys, at most half full.
  void Reserve(size_t count);
  // Adds `item` (whose key is not in the table) in the empty slot `at`.
  void Insert(Slot* at, uint64_t hash, const Item& item);
  // Rewrites the buffer without the bytes of replaced values once they
  // outweigh the rest.
  void CompactIfWasteful();

  std::string bytes_;
  std::vector<Item> items_;  // in the order the keys were added
  std::vector<Slot> slots_;  // empty, or a power of two at most half full
  size_t dead_bytes_ = 0;    // bytes of bytes_ no item refers to
};

}  // namespace watermark

#endif  // WATERMARK_INIFILE_KEY_TABLE_H_
