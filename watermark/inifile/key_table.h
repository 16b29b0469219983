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
// content (NUL bytes included), each key at most once. A key is found by a
// scan in a small table and through a keyed hash in a larger one, so that
// neither adding nor finding depends on the order in which keys come; the
// keys are put in byte order (std::less<std::string>) only when they are
// listed.
//
// The bytes of all keys and values live in one buffer, each value followed
// by a NUL, so that a value can be scanned as a C string (up to its first
// NUL byte). Values replaced by others take no more than the live ones: the
// buffer is rewritten once they would.
//
// Not thread-safe: one thread at a time.
class KeyTable {
  // Where one key and its value lie in a buffer of bytes (of less than
  // 4 GiB: a section holds no more).
  struct Item {
    uint32_t key;
    uint32_t key_size;
    uint32_t value;
    uint32_t value_size;
  };

 public:
  // Keys and values gathered in turn, not yet indexed nor checked for
  // repeats: what `SetAll` takes. Clearing keeps the memory, so that one
  // batch serves many sections.
  class Batch {
   public:
    void Add(std::string_view key, std::string_view value);
    void Clear();
    size_t size() const { return items_.size(); }
    size_t ByteSize() const { return bytes_.size(); }

   private:
    friend class KeyTable;
    std::string bytes_;
    std::vector<Item> items_;
    // The keyed hash of each item's key, taken as it is added, while its
    // bytes are at hand.
    std::vector<uint64_t> hashes_;
  };

  KeyTable() = default;

  // The value under `key`, or nothing. The view's bytes are followed by a
  // NUL; it is valid until the table next changes.
  std::optional<std::string_view> Find(std::string_view key) const;

  // Sets the value under `key`, adding the key when it is missing. Neither
  // view may point into the table.
  void Set(std::string_view key, std::string_view value);

  // Sets each key of `batch` to its value, in the order added (so of one
  // key the last value stays), and empties the batch. An empty table takes
  // them in memory just large enough for them, or takes the batch's memory
  // when it is large.
  void SetAll(Batch& batch);

  // Removes every key and gives back the memory.
  void Clear();

  size_t size() const { return items_.size(); }
  // The bytes of the buffer of keys and values: those held, a NUL after
  // each value, and replaced values not yet dropped.
  size_t ByteSize() const { return bytes_.size(); }

  // Calls `fn` with each key and its value, in byte order of the keys. `fn`
  // must not change the table.
  void ForEachInOrder(
      const std::function<void(std::string_view key, std::string_view value)>&
          fn) const;

 private:
  // One place of the hash index: 0 for empty, otherwise the item's index + 1
  // in the low bits (as many as number the places: the index is at most
  // half full) and, above them, the same bits of the high half of its key's
  // hash, compared before the keys are.
  using Slot = uint32_t;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // Where a key is: its item (kNone when missing) and, with an index, the
  // slot that holds it or where it would go.
  struct Spot {
    size_t item;
    size_t slot;
  };

  std::string_view KeyOf(const Item& item) const {
    return std::string_view(bytes_.data() + item.key, item.key_size);
  }
  std::string_view ValueOf(const Item& item) const {
    return std::string_view(bytes_.data() + item.value, item.value_size);
  }
  // Where `key` is. With an index, `hash` is the key's hash.
  Spot Locate(std::string_view key, uint64_t hash) const;
  // The size of the index for `count` keys: none while a scan is quick
  // enough, otherwise a power of two at most half full.
  static size_t IndexSizeFor(size_t count);
  // Makes the index large enough for `count` keys.
  void ReserveIndex(size_t count);
  // Puts item `index`, whose key hashes to `hash`, into the index.
  void Place(size_t index, uint64_t hash);
  // The slot of item `index` whose key hashes to `hash`.
  Slot SlotOf(size_t index, uint64_t hash) const;
  // Rewrites the buffer without the bytes of replaced values once they
  // outweigh the rest.
  void CompactIfWasteful();

  std::string bytes_;
  std::vector<Item> items_;  // in the order the keys were added
  std::vector<Slot> slots_;  // empty (a small table), or a power of two
  size_t dead_bytes_ = 0;    // bytes of bytes_ no item refers to
};

}  // namespace watermark

#endif  // WATERMARK_INIFILE_KEY_TABLE_H_
