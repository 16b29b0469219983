#ifndef TOOLS_WATERMARK_LINT_LOCATED_INI_H_
#define TOOLS_WATERMARK_LINT_LOCATED_INI_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wmtool {

// A watermark definition read line by line exactly as the component's
// `IniFile::Read` reads it, but remembering where every section and key
// came from and what the reader silently dropped.

// One "key=value" line.
struct LocatedEntry {
  int64_t line = 0;
  std::string raw_value;  // the bytes after the first '='
  std::string value;      // as the component keeps it: quotes dropped
};

// What survives of one section name: the keys under its last header.
struct LocatedSection {
  int64_t header_line = 0;
  // The definitions of each key under that header, in file order. The
  // component keeps the last one (`back()`). Keys are as the component
  // keeps them (quotes dropped), ordered as its store orders them. When a
  // key is defined more often than the reader keeps
  // (LocatedReadOptions::max_entries_per_key), the ones in the middle are
  // left out and counted in `dropped`.
  std::map<std::string, std::vector<LocatedEntry>> keys;
  std::map<std::string, uint64_t> dropped;
};

// One section header line, in file order.
struct LocatedHeader {
  int64_t line = 0;
  std::string name;
  // The earlier header of the same name whose keys this one discards; 0
  // when this is the first header of the name.
  int64_t previous_line = 0;
  std::string after_bracket;  // what follows the ']', which is ignored
};

// A line that the component's reader skips without a word.
struct SkippedLine {
  enum Kind {
    kOutsideSection,  // no section header before it
    kNoEquals,        // under a section, but without '='
    kUnclosedHeader,  // begins with '[' and holds no ']'
  };
  int64_t line = 0;
  Kind kind = kNoEquals;
  std::string text;
  // The section that the lines after it belong to; empty with
  // `in_section` false when there is none yet.
  bool in_section = false;
  std::string section;
};

struct LocatedIni {
  // Every header and skipped line, unless the reader handed them to the
  // callbacks of LocatedReadOptions instead.
  std::vector<LocatedHeader> headers;
  std::vector<SkippedLine> skipped;  // blank lines are not listed
  std::map<std::string, LocatedSection> sections;
  int64_t line_count = 0;

  // The section as the component keeps it, or null.
  const LocatedSection* FindSection(const std::string& name) const;
  // The definition of section/key that the component keeps, or null.
  const LocatedEntry* Find(const std::string& section,
                           const std::string& key) const;
};

// How ReadLocatedIni keeps what it reads, so that a lint of any definition
// takes memory in proportion to what the component keeps of it.
struct LocatedReadOptions {
  // When set, each header and each skipped line goes to these, in file
  // order, as it is read, instead of into LocatedIni's lists.
  std::function<void(const LocatedHeader&)> on_header;
  std::function<void(const SkippedLine&)> on_skipped;
  // The most definitions of one key kept: the first ones and the last
  // (at least 2 are kept).
  size_t max_entries_per_key = SIZE_MAX;
};

// Splits `bytes` into lines with the component's line reader (LF, CRLF
// and a lone CR each end a line; NUL bytes are kept) and reads them by the
// component's own line rules (watermark/inifile/ini_line_scanner.h), as
// `IniFile::Read` does. Never fails.
LocatedIni ReadLocatedIni(const std::string& bytes,
                          const LocatedReadOptions& options = {});

// True for a line that holds nothing but blanks and tabs (or nothing).
bool IsBlankText(const std::string& text);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LOCATED_INI_H_
