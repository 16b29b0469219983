#ifndef WATERMARK_INIFILE_INI_FILE_BUILDER_H_
#define WATERMARK_INIFILE_INI_FILE_BUILDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "watermark/inifile/key_table.h"

namespace watermark {

class IniFile;

// Stores the sections and keys that a reader finds in a definition the way
// IniFile::Read stores them, for whichever reader finds the lines: Read
// itself, and the reference reader of the read benchmark, which must store
// exactly as Read does for the comparison to be fair.
//
// Each section started replaces the store's section of that name, and of
// several started with one name the last wins; a key added twice to a
// section keeps the later value. The store changes only in `Finish`, which
// puts the sections in byte order once, whatever order they came in; a
// builder destroyed before it leaves the store as it was.
//
// "store" must outlive the builder. Not thread-safe.
class IniFileBuilder {
 public:
  explicit IniFileBuilder(IniFile& store);
  IniFileBuilder(const IniFileBuilder&) = delete;
  IniFileBuilder& operator=(const IniFileBuilder&) = delete;
  ~IniFileBuilder() = default;

  // Starts a new, empty section; the keys added next belong to it.
  void StartSection(std::string_view name);

  // True once a section has been started.
  bool InSection() const { return !pending_.empty(); }

  // Adds a key and its value to the section started last; nothing before
  // the first section.
  void Add(std::string_view key, std::string_view value) {
    if (InSection()) batch_.Add(key, value);
  }

  // Puts every section started into the store. The builder is then empty:
  // keys added next are dropped until a section starts.
  void Finish();

 private:
  struct Pending {
    size_t name;  // where the name lies in names_
    size_t name_size;
    KeyTable keys;
  };

  std::string_view NameOf(const Pending& p) const {
    return std::string_view(names_.data() + p.name, p.name_size);
  }

  // Indexes the keys added since the last section started.
  void CloseSection();

  IniFile& store_;
  std::vector<Pending> pending_;  // in the order started
  std::string names_;             // the names of pending_, one after another
  bool in_order_ = true;          // pending_'s names strictly increase
  KeyTable::Batch batch_;         // the keys of pending_.back()
};

}  // namespace watermark

#endif  // WATERMARK_INIFILE_INI_FILE_BUILDER_H_
