#include "tools/watermark/lint/located_ini.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "kcore/file_reader.h"
#include "kcore/line_reader.h"
#include "kcore/smart_ptr.h"
#include "tools/watermark/lint/lint_text.h"

namespace wmtool {
namespace {

// The component's quote rule: one leading double quote goes, and after it
// one trailing double quote.
std::string_view DropQuotes(std::string_view s) {
  if (s.empty() || s.front() != '"') return s;
  s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

}  // namespace

const LocatedSection* LocatedIni::FindSection(const std::string& name) const {
  const auto it = sections.find(name);
  return it == sections.end() ? nullptr : &it->second;
}

const LocatedEntry* LocatedIni::Find(const std::string& section,
                                     const std::string& key) const {
  const LocatedSection* s = FindSection(section);
  if (s == nullptr) return nullptr;
  const auto it = s->keys.find(key);
  return it == s->keys.end() ? nullptr : &it->second.back();
}

bool IsBlankText(const std::string& text) {
  for (const char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

LocatedIni ReadLocatedIni(const std::string& bytes) {
  LocatedIni ini;
  // The component's own line reader, so that lines end exactly where the
  // component's end.
  const kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemory(bytes);
  kcore::LineReader lines(reader.Get(), 0);

  LocatedSection* current = nullptr;
  std::string current_name;
  int number = 0;
  while (lines.ReadLine()) {
    ++number;
    const std::string line(lines.GetBuffer(), lines.GetLength());
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']', 1);
      if (close == std::string::npos) {
        ini.skipped.push_back({number, SkippedLine::kUnclosedHeader, line,
                               current != nullptr, current_name});
        continue;
      }
      LocatedHeader header;
      header.line = number;
      header.name = line.substr(1, close - 1);
      header.after_bracket = line.substr(close + 1);
      LocatedSection& section = ini.sections[header.name];
      header.previous_line = section.header_line;
      section.header_line = number;
      section.keys.clear();  // a repeated header starts the section afresh
      current = &section;
      current_name = header.name;
      ini.headers.push_back(std::move(header));
      continue;
    }
    if (current == nullptr) {
      if (!IsBlankText(line)) {
        ini.skipped.push_back(
            {number, SkippedLine::kOutsideSection, line, false, ""});
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (!IsBlankText(line)) {
        ini.skipped.push_back(
            {number, SkippedLine::kNoEquals, line, true, current_name});
      }
      continue;
    }
    const std::string_view all(line);
    LocatedEntry entry;
    entry.line = number;
    entry.raw_value = std::string(all.substr(eq + 1));
    entry.value = std::string(DropQuotes(all.substr(eq + 1)));
    const std::string key(DropQuotes(all.substr(0, eq)));
    current->keys[key].push_back(std::move(entry));
  }
  ini.line_count = number;
  return ini;
}

}  // namespace wmtool
