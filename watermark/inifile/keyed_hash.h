#ifndef WATERMARK_INIFILE_KEYED_HASH_H_
#define WATERMARK_INIFILE_KEYED_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace watermark {

// A 64-bit hash of `bytes`, keyed with a secret drawn once per process: where
// a name lands in a table cannot be known in advance, so nobody can prepare
// a definition whose names all collide. Equal bytes hash alike within one
// process only.
uint64_t KeyedHash(std::string_view bytes);

// KeyedHash as a hasher for the standard library's unordered containers.
struct KeyedHasher {
  size_t operator()(std::string_view bytes) const {
    return static_cast<size_t>(KeyedHash(bytes));
  }
};

}  // namespace watermark

#endif  // WATERMARK_INIFILE_KEYED_HASH_H_
