#include "tools/watermark/lint/located_ini.h"

#include <algorithm>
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

LocatedIni ReadLocatedIni(const std::string& bytes,
                          const LocatedReadOptions& options) {
  LocatedIni ini;
  // The component's own line reader, so that lines end exactly where the
  // component's end.
  const kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemoryView(bytes.data(), bytes.size());
  kcore::LineReader lines(reader.Get(), 0);

  const auto skip = [&](SkippedLine skipped) {
    if (options.on_skipped) {
      options.on_skipped(skipped);
    } else {
      ini.skipped.push_back(std::move(skipped));
    }
  };
  const size_t max_entries = std::max<size_t>(options.max_entries_per_key, 2);

  LocatedSection* current = nullptr;
  std::string current_name;
  int64_t number = 0;
  while (lines.ReadLine()) {
    ++number;
    const std::string line(lines.GetBuffer(), lines.GetLength());
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']', 1);
      if (close == std::string::npos) {
        skip({number, SkippedLine::kUnclosedHeader, line, current != nullptr,
              current_name});
        continue;
      }
      LocatedHeader header;
      header.line = number;
      header.name = line.substr(1, close - 1);
      header.after_bracket = line.substr(close + 1);
      LocatedSection& section = ini.sections[header.name];
      header.previous_line = section.header_line;
      section.header_line = number;
      // A repeated header starts the section afresh.
      section.keys.clear();
      section.dropped.clear();
      current = &section;
      current_name = header.name;
      if (options.on_header) {
        options.on_header(header);
      } else {
        ini.headers.push_back(std::move(header));
      }
      continue;
    }
    if (current == nullptr) {
      if (!IsBlankText(line)) {
        skip({number, SkippedLine::kOutsideSection, line, false, ""});
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (!IsBlankText(line)) {
        skip({number, SkippedLine::kNoEquals, line, true, current_name});
      }
      continue;
    }
    const std::string_view all(line);
    LocatedEntry entry;
    entry.line = number;
    entry.raw_value = std::string(all.substr(eq + 1));
    entry.value = std::string(DropQuotes(all.substr(eq + 1)));
    const std::string key(DropQuotes(all.substr(0, eq)));
    std::vector<LocatedEntry>& entries = current->keys[key];
    if (entries.size() >= max_entries) {
      // The last one gives way to the new last; the first ones stay.
      ++current->dropped[key];
      entries.back() = std::move(entry);
    } else {
      entries.push_back(std::move(entry));
    }
  }
  ini.line_count = number;
  return ini;
}

}  // namespace wmtool
