#ifndef WATERMARK_INIFILE_INI_FILE_BUILDER_H_
#define WATERMARK_INIFILE_INI_FILE_BUILDER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "watermark/inifile/key_table.h"

namespace watermark {

class IniFile;

// Stores the sections and keys that a reader finds in a definition the way
// IniFile::Read stores them, for whichever reader finds the lines: Read
// itself, and the reference reader of the read benchmark, which must store
// exactly as Read does for the comparison to be fair.
//
// Each section started replaces the store's section of that name; a
// section started again is emptied, and a key added twice keeps the later
// value. The store changes only in `Finish`, which puts the sections in
// byte order once, whatever order they came in; a builder destroyed before
// it leaves the store as it was. What the builder holds grows with the
// sections and keys that differ, not with the lines that repeat them.
//
// "store" must outlive the builder. Not thread-safe.
class IniFileBuilder {
 public:
  explicit IniFileBuilder(IniFile& store);
  IniFileBuilder(const IniFileBuilder&) = delete;
  IniFileBuilder& operator=(const IniFileBuilder&) = delete;
  ~IniFileBuilder();

  // Starts the section `name`, empty; the keys added next belong to it.
  void StartSection(std::string_view name);

  // True while a section is started.
  bool InSection() const { return open_; }

  // Adds a key and its value to the section started last; nothing when no
  // section is.
  void Add(std::string_view key, std::string_view value);

  // Puts every section started into the store. No section is started
  // afterwards.
  void Finish();

 private:
  // Where a section's name lies in names_.
  struct Name {
    size_t at;
    size_t size;
  };
  struct Section {
    Name name;
    KeyTable keys;
  };
  // A section's name and place in sections_, for sorting by name.
  struct Named {
    Name name;
    size_t place;
  };

  std::string_view View(const Name& name) const {
    return std::string_view(names_.data() + name.at, name.size);
  }
  // Puts the keys gathered into the section started.
  void Flush();
  void CloseSection();
  // Brings sorted_ up to every section: sorts those started since, and
  // merges them in.
  void SortNames();
  // Drops every section started again later, so that what is held grows
  // with the names that differ rather than with the headers.
  void DropRestarted();

  IniFile& store_;
  // The sections in the order started. A name started again right after
  // itself goes on in its section; started again elsewhere, it gets a new
  // one, and the earlier goes in DropRestarted or Finish.
  std::vector<Section> sections_;
  std::string names_;     // the names of sections_, one after another
  bool in_order_ = true;  // sections_'s names strictly increase
  // Once names come out of byte order: the first sections of sections_,
  // in byte order of their names and then in the order started.
  std::vector<Named> sorted_;
  // sections_ held no name twice when it had this many; DropRestarted
  // runs once it has grown a few times over.
  size_t checked_;
  bool open_ = false;  // sections_.back() is started
  // The keys of the section started not yet put into it, gathered in
  // memory that serves one section after another: a section takes them
  // whole when it ends, or in turns of a bounded size when it is large (or
  // repeats its keys).
  KeyTable::Batch batch_;
};

}  // namespace watermark

#endif  // WATERMARK_INIFILE_INI_FILE_BUILDER_H_
