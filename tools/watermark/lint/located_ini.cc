/*
 * Reads a watermark definition through the component's own line reader and line scanner, and
 * records where each header, entry and skipped line came from. ReadLocatedIni opens the bytes as a
 * memory view, wraps a LineReader around it and passes a LocatingHandler to ScanIniLines, which
 * calls Header, Entry or Skipped for each line it classifies. The handler's current section ties
 * each entry to the last header seen. Headers and skipped lines go either into the LocatedIni or
 * to the LocatedReadOptions callbacks. The lookups then return the last definition of a key.
 */
#include "tools/watermark/lint/located_ini.h"

#include <algorithm>
#include <utility>

#include "kcore/file_reader.h"
#include "kcore/line_reader.h"
#include "kcore/smart_ptr.h"
#include "tools/watermark/lint/lint_text.h"
#include "watermark/inifile/ini_line_scanner.h"

namespace wmtool {

const LocatedSection* LocatedIni::FindSection(const std::string& name) const {
  const auto it = sections.find(name);
  return it == sections.end() ? nullptr : &it->second;
}

const LocatedEntry* LocatedIni::Find(const std::string& section,
                                     const std::string& key) const {
  const LocatedSection* s = FindSection(section);
  if (s == nullptr) return nullptr;
  const auto it = s->keys.find(key);
  // A key's vector is created and filled in the same Entry call, so it is never empty, and back()
  // is the last definition read.
  return it == s->keys.end() ? nullptr : &it->second.back();
}

bool IsBlankText(const std::string& text) {
  for (const char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

namespace {

// Keeps what the scanner finds as the component keeps it, with lines.
class LocatingHandler {
 public:
  LocatingHandler(LocatedIni& ini, const LocatedReadOptions& options)
      : ini_(ini),
        options_(options),
        max_entries_(std::max<size_t>(options.max_entries_per_key, 2)) {}

  void Header(const watermark::IniHeaderLine& h) {
    LocatedHeader header;
    header.line = h.line;
    header.name = std::string(h.name);
    header.after_bracket = std::string(h.after);
    LocatedSection& section = ini_.sections[header.name];
    // operator[] creates a section with header_line 0 for a new name, so the first header of a
    // name gets previous_line 0.
    header.previous_line = section.header_line;
    section.header_line = h.line;
    // A repeated header starts the section afresh.
    section.keys.clear();
    section.dropped.clear();
    // current_ points into a std::map, whose elements keep their addresses when later sections are
    // inserted.
    current_ = &section;
    current_name_ = header.name;
    if (options_.on_header) {
      options_.on_header(header);
    } else {
      ini_.headers.push_back(std::move(header));
    }
  }

  void Entry(const watermark::IniEntryLine& e) {
    LocatedEntry entry;
    entry.line = e.line;
    entry.raw_value = std::string(e.raw_value);
    entry.value = std::string(e.value);
    const std::string key(e.key);
    std::vector<LocatedEntry>& entries = current_->keys[key];
    if (entries.size() >= max_entries_) {
      // The last one gives way to the new last; the first ones stay.
      ++current_->dropped[key];
      entries.back() = std::move(entry);
    } else {
      entries.push_back(std::move(entry));
    }
  }

  void Skipped(const watermark::IniSkippedLine& s) {
    const std::string text(s.text);
    // Lines holding only blanks and tabs are left out whatever their kind, except an unclosed
    // header.
    if (s.kind != watermark::IniSkippedLine::kUnclosedHeader &&
        IsBlankText(text)) {
      return;  // blank lines are not listed
    }
    // Records the section in force when the line is met; before any header current_ is null and
    // the name is empty.
    SkippedLine skipped{s.line, Kind(s.kind), text, current_ != nullptr,
                        current_name_};
    if (options_.on_skipped) {
      options_.on_skipped(skipped);
    } else {
      ini_.skipped.push_back(std::move(skipped));
    }
  }

 private:
  // kNoEquals leaves the switch and reaches the final return, as does any value outside the three
  // listed kinds.
  static SkippedLine::Kind Kind(watermark::IniSkippedLine::Kind kind) {
    switch (kind) {
      case watermark::IniSkippedLine::kOutsideSection:
        return SkippedLine::kOutsideSection;
      case watermark::IniSkippedLine::kUnclosedHeader:
        return SkippedLine::kUnclosedHeader;
      case watermark::IniSkippedLine::kNoEquals:
        break;
    }
    return SkippedLine::kNoEquals;
  }

  LocatedIni& ini_;
  const LocatedReadOptions& options_;
  const size_t max_entries_;
  LocatedSection* current_ = nullptr;
  std::string current_name_;
};

}  // namespace

LocatedIni ReadLocatedIni(const std::string& bytes,
                          const LocatedReadOptions& options) {
  LocatedIni ini;
  // The component's own line reader and line rules, so that lines end and
  // are read exactly as the component's are.
  const kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  reader->OpenMemoryView(bytes.data(), bytes.size());
  // The line reader reads through reader, which is declared first and so outlives it.
  kcore::LineReader lines(reader.Get(), 0);
  LocatingHandler handler(ini, options);
  ini.line_count = watermark::ScanIniLines(lines, handler);
  return ini;
}

}  // namespace wmtool
