#ifndef WATERMARK_INIFILE_INI_LINE_SCANNER_H_
#define WATERMARK_INIFILE_INI_LINE_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kcore/byte_search.h"
#include "kcore/line_reader.h"

namespace watermark {

// The line rules of a definition file, stated once: which lines name a
// section, which define a key, and which are skipped, with the line each
// comes from. `IniFile::Read` stores what the scanner finds; the command's
// lint reads definitions through the same scanner, so the two agree line
// for line.
//
// The rules:
// - A line whose first byte is '[' and that holds a ']' after it is a
//   header: the section's name is the bytes between the '[' and the first
//   ']' (possibly none); what follows the ']' is ignored. A line whose
//   first byte is '[' without a ']' is skipped, and the section stays what
//   it was.
// - Before the first header every other line is skipped.
// - Under a header, a line that holds an '=' is an entry: the key is the
//   bytes before the first '=', the value the bytes after it. One double
//   quote is dropped from the start of each, and then one from its end.
//   Nothing is trimmed. A line without '=' is skipped.
// Lines are the line reader's: LF, CRLF and a lone CR end one, and a
// byte-order mark at the very start is not part of the first line.
//
// Header only, so that the lint uses it without linking the component.

// A section header line.
struct IniHeaderLine {
  int64_t line;            // from 1
  std::string_view name;   // between '[' and the first ']'
  std::string_view after;  // what follows the ']'
};

// A "key=value" line under a header.
struct IniEntryLine {
  int64_t line;
  std::string_view key;        // quotes dropped
  std::string_view value;      // quotes dropped
  std::string_view raw_value;  // the bytes after the first '=', as written
};

// A line that fits neither form.
struct IniSkippedLine {
  enum Kind {
    kOutsideSection,  // before the first header
    kNoEquals,        // under a header, without '='
    kUnclosedHeader,  // begins with '[' and holds no ']'
  };
  int64_t line;
  Kind kind;
  std::string_view text;  // the whole line
};

// Drops one leading double quote and, after it, one trailing double quote.
inline std::string_view DropIniQuotes(std::string_view s) {
  if (s.empty() || s.front() != '"') return s;
  s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// Reads every line of `lines` to the end and hands each, in file order, to
// `handler`, which has the members
//   void Header(const IniHeaderLine&);
//   void Entry(const IniEntryLine&);
//   void Skipped(const IniSkippedLine&);
// The views point into the line reader's buffer and are valid only during
// the call. Returns the number of lines read.
template <class Handler>
int64_t ScanIniLines(kcore::LineReader& lines, Handler& handler) {
  int64_t number = 0;
  bool in_section = false;
  while (lines.ReadLine()) {
    ++number;
    const char* const line = lines.GetBuffer();
    const size_t length = lines.GetLength();
    if (length > 0 && line[0] == '[') {
      const char* close = kcore::FindByte(line + 1, length - 1, ']');
      if (close == nullptr) {
        handler.Skipped(IniSkippedLine{number, IniSkippedLine::kUnclosedHeader,
                                       std::string_view(line, length)});
        continue;
      }
      const size_t name_length = static_cast<size_t>(close - line - 1);
      handler.Header(
          IniHeaderLine{number, std::string_view(line + 1, name_length),
                        std::string_view(close + 1, length - name_length - 2)});
      in_section = true;
      continue;
    }
    if (!in_section) {
      handler.Skipped(IniSkippedLine{number, IniSkippedLine::kOutsideSection,
                                     std::string_view(line, length)});
      continue;
    }
    const char* eq = kcore::FindByte(line, length, '=');
    if (eq == nullptr) {
      handler.Skipped(IniSkippedLine{number, IniSkippedLine::kNoEquals,
                                     std::string_view(line, length)});
      continue;
    }
    const size_t key_length = static_cast<size_t>(eq - line);
    const std::string_view raw_value(eq + 1, length - key_length - 1);
    handler.Entry(
        IniEntryLine{number, DropIniQuotes(std::string_view(line, key_length)),
                     DropIniQuotes(raw_value), raw_value});
  }
  return number;
}

}  // namespace watermark

#endif  // WATERMARK_INIFILE_INI_LINE_SCANNER_H_
