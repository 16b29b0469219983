#ifndef WATERMARK_DATA_KEY_VALUES_H_
#define WATERMARK_DATA_KEY_VALUES_H_

#include <string>
#include <vector>

namespace watermark {

namespace definition {
struct Key;
}  // namespace definition

// The values of keys that the key table (definition_keys.h) gives a part of
// the model but that no field of that part holds: they are read, reset,
// copied and written back as their kind of value is, so that a key added
// to the table is kept before the model has a field for it. Empty while
// every key has its field.
struct KeyValues {
  struct Entry {
    const definition::Key* key;
    int n[4];          // the numbers of every kind but a string
    std::string text;  // a string's value
  };
  std::vector<Entry> entries;
};

}  // namespace watermark

#endif  // WATERMARK_DATA_KEY_VALUES_H_
