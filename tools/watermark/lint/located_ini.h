#ifndef TOOLS_WATERMARK_LINT_LOCATED_INI_H_
#define TOOLS_WATERMARK_LINT_LOCATED_INI_H_

#include <map>
#include <string>
#include <vector>

namespace wmtool {

// A watermark definition read line by line exactly as the component's
// `IniFile::Read` reads it, but remembering where every section and key
// came from and what the reader silently dropped.

// One "key=value" line.
struct LocatedEntry {
  int line = 0;
  std::string raw_value;  // the bytes after the first '='
  std::string value;      // as the component keeps it: quotes dropped
};

// What survives of one section name: the keys under its last header.
struct LocatedSection {
  int header_line = 0;
  // Every definition of each key under that header, in file order. The
  // component keeps the last one (`back()`). Keys are as the component
  // keeps them (quotes dropped), ordered as its store orders them.
  std::map<std::string, std::vector<LocatedEntry>> keys;
};

// One section header line, in file order.
struct LocatedHeader {
  int line = 0;
  std::string name;
  // The earlier header of the same name whose keys this one discards; 0
  // when this is the first header of the name.
  int previous_line = 0;
  std::string after_bracket;  // what follows the ']', which is ignored
};

// A line that the component's reader skips without a word.
struct SkippedLine {
  enum Kind {
    kOutsideSection,  // no section header before it
    kNoEquals,        // under a section, but without '='
    kUnclosedHeader,  // begins with '[' and holds no ']'
  };
  int line = 0;
  Kind kind = kNoEquals;
  std::string text;
  // The section that the lines after it belong to; empty with
  // `in_section` false when there is none yet.
  bool in_section = false;
  std::string section;
};

struct LocatedIni {
  std::vector<LocatedHeader> headers;
  std::vector<SkippedLine> skipped;  // blank lines are not listed
  std::map<std::string, LocatedSection> sections;
  int line_count = 0;

  // The section as the component keeps it, or null.
  const LocatedSection* FindSection(const std::string& name) const;
  // The definition of section/key that the component keeps, or null.
  const LocatedEntry* Find(const std::string& section,
                           const std::string& key) const;
};

// Splits `bytes` into lines as the component's line reader does (LF, CRLF
// and a lone CR each end a line; NUL bytes are kept) and reads them as the
// component's `IniFile::Read` does. Never fails.
LocatedIni ReadLocatedIni(const std::string& bytes);

// True for a line that holds nothing but blanks and tabs (or nothing).
bool IsBlankText(const std::string& text);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LOCATED_INI_H_
