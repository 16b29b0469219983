/*
 * Lints a watermark definition by reading it as the component does and reporting what is ignored
 * or read otherwise than it looks. ReadLocatedIni calls CheckHeader and CheckSkippedLine while it
 * reads. After the read, each global section is checked key by key against the global key table,
 * and each view section goes through ViewSectionCheck, which checks page counts, primitive keys
 * and attributes. Image references are queued with an order reserved in the findings, then checked
 * in one call at the end, so their findings still sort among those of their line. Past
 * `max_findings`, findings are only counted.
 */
#include "tools/watermark/lint/lint.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "tools/watermark/lint/finding_list.h"
#include "tools/watermark/lint/ineffective_keys.h"
#include "tools/watermark/lint/key_lookup.h"
#include "tools/watermark/lint/legacy_keys.h"
#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/lint/page_sections.h"
#include "tools/watermark/lint/primitive_index.h"
#include "tools/watermark/lint/value_check.h"
#include "watermark/data/definition_keys.h"

namespace wmtool {

namespace def = watermark::definition;
namespace {

using Findings = FindingList;

void Add(Findings* out, int64_t line, std::string message) {
  out->Add(line, std::move(message));
}

// An image reference to check, and where its finding goes if it fails.
struct PendingImage {
  int64_t line;
  uint64_t order;  // reserved in the findings
  std::string key;
  std::string reference;
};

std::string SectionName(const std::string& name) {
  return "section " + Quote(name);
}

// Where the lines after a skipped one go, for messages.
std::string WhereLinesGo(const SkippedLine& skipped) {
  return skipped.in_section
             ? "the lines below stay in " + SectionName(skipped.section)
             : "the lines below stay outside any section";
}

// True when the first non-blank byte is '[' but the line does not start with it: "  [x]" is true,
// while "[x" and "x" are false.
bool StartsWithBlanksThenBracket(const std::string& line) {
  const std::string trimmed = TrimBlanks(line);
  return !trimmed.empty() && trimmed[0] == '[' && !line.empty() &&
         line[0] != '[';
}

void CheckSkippedLine(const SkippedLine& s, Findings* out) {
  // A finding that would not be kept is only counted, so its message is never built.
  if (!out->WouldKeep(s.line)) {
    out->CountMore(1);  // every skipped line makes one finding
    return;
  }
  {
    switch (s.kind) {
      case SkippedLine::kUnclosedHeader:
        Add(out, s.line,
            Quote(s.text) + " has no \"]\" and is ignored; " + WhereLinesGo(s));
        break;
      case SkippedLine::kOutsideSection:
      case SkippedLine::kNoEquals:
        // Both kinds are tested for an indented header first, because its message is more precise
        // than the generic one for either kind.
        if (StartsWithBlanksThenBracket(s.text)) {
          Add(out, s.line,
              "blanks before \"[\": " + Quote(s.text) +
                  " is not a section header and is ignored; " +
                  WhereLinesGo(s));
        } else if (s.kind == SkippedLine::kOutsideSection) {
          Add(out, s.line,
              "line outside any section is ignored: " + Quote(s.text));
        } else {
          Add(out, s.line,
              "line without \"=\" is ignored: " + Quote(s.text) +
                  " (definitions have no comments)");
        }
        break;
    }
  }
}

void CheckHeader(const LocatedHeader& h, Findings* out) {
  {
    if (!IsKnownSection(h.name)) {
      const std::string meant = SuggestSection(h.name);
      // The suggestion matches the trimmed name, so blanks are the only difference and the name
      // with blanks is what the reader stored.
      if (!meant.empty() && meant == TrimBlanks(h.name)) {
        Add(out, h.line,
            "blanks inside the section header: the section is named " +
                Quote(h.name) + ", not \"" + meant + "\", and is not read");
      } else {
        std::string message =
            SectionName(h.name) + " means nothing to the component";
        if (!meant.empty()) message += " (did you mean \"" + meant + "\"?)";
        Add(out, h.line, std::move(message));
      }
    } else if (h.previous_line != 0) {
      Add(out, h.line,
          SectionName(h.name) +
              " again: the component discards everything under the \"[" +
              h.name + "]\" on line " + std::to_string(h.previous_line));
    }
    // Checked apart from the name, so one header can get two findings.
    if (!IsBlankText(h.after_bracket)) {
      Add(out, h.line,
          "text after \"]\" is ignored: " + Quote(h.after_bracket));
    }
  }
}

// The number of definitions of `key` in `section` that the reader left
// out (LocatedSection::dropped).
uint64_t Dropped(const LocatedSection& section, const std::string& key) {
  const auto it = section.dropped.find(key);
  return it == section.dropped.end() ? 0 : it->second;
}

// Findings about a later definition of a key discarding an earlier one.
// When definitions in the middle were left out, the last one's finding
// would name one of those: it is counted with theirs. The reader keeps
// more first definitions than findings are kept, so none of these would
// have been kept.
void CheckRepeats(const std::string& key,
                  const std::vector<LocatedEntry>& entries, uint64_t dropped,
                  Findings* out) {
  const size_t reported = dropped == 0 ? entries.size() : entries.size() - 1;
  for (size_t i = 1; i < reported; ++i) {
    Add(out, entries[i].line,
        key + " is set again; the value " + Quote(entries[i - 1].value) +
            " on line " + std::to_string(entries[i - 1].line) +
            " is discarded");
  }
  if (dropped != 0) out->CountMore(dropped + 1);
}

// A key that the section does not read: blanks around it, other letter
// case, or a key of another section.
void ReportUnknownKey(const std::string& section, const std::string& key,
                      const std::vector<LocatedEntry>& entries,
                      uint64_t dropped, Findings* out) {
  // The cases are tried in order: an empty key, then a known key with blanks around it, then a
  // suggested key of this section, then a global section that owns the key, then a view key in a
  // global section. The same message goes at every kept definition, and dropped definitions are
  // only counted.
  std::string message;
  const std::string trimmed = TrimBlanks(key);
  if (key.empty()) {
    message = "the key before \"=\" is empty; the line means nothing";
  } else if (trimmed != key && IsKnownKey(section, trimmed)) {
    message = "blanks around \"=\": the key is " + Quote(key) + ", not \"" +
              trimmed + "\", and is not read";
  } else {
    message = "key " + Quote(key) + " means nothing in " + SectionName(section);
    const std::string meant = SuggestKey(section, trimmed);
    const std::string home = GlobalSectionOfKey(trimmed);
    if (!meant.empty()) {
      message += " (did you mean \"" + meant + "\"?)";
    } else if (!home.empty()) {
      message += " (it belongs in section \"" + home + "\")";
    } else if (IsGlobalSection(section) && IsViewKey(trimmed)) {
      message += std::string(" (it belongs in a view section such as \"") +
                 def::kViewSections[0]->name + "\")";
    }
  }
  for (const LocatedEntry& e : entries) Add(out, e.line, message);
  out->CountMore(dropped);
}

void CheckGlobalSection(const std::string& name, const LocatedSection& section,
                        Findings* out) {
  for (const auto& [key, entries] : section.keys) {
    const Key* rule = def::FindGlobalKey(name, key);
    const uint64_t dropped = Dropped(section, key);
    if (rule == nullptr) {
      ReportUnknownKey(name, key, entries, dropped, out);
      continue;
    }
    CheckRepeats(key, entries, dropped, out);
    // Only the last definition's value is checked, because the later ones discard the earlier.
    CheckValue(*rule, key, entries.back(), out);
  }
}

// Checks one view section: its counts, its primitives and their keys.
class ViewSectionCheck {
 public:
  // Requires `name` to be a view section that `ini` holds, since both lookups are dereferenced.
  // The entry pointers refer into `ini`, which must outlive the check.
  ViewSectionCheck(const LocatedIni& ini, const std::string& name, int version,
                   const LintOptions& options,
                   std::vector<PendingImage>* images, Findings* out)
      : ini_(ini),
        name_(name),
        view_(*def::FindSection(name)),
        section_(*ini.FindSection(name)),
        version_(version),
        options_(options),
        pending_images_(images),
        out_(out),
        bound_(IndexBound(ini, name)) {
    // Splits the primitives by index into texts and images, so that attribute keys can find their
    // owner.
    for (const FoundPrimitive& p : FindPrimitives(ini, name)) {
      (p.is_image ? images_ : texts_)[p.index] = p.entry;
    }
  }

  // Keys are checked first, then keys that are read but have no effect, using the primitive maps.
  // The page warning goes at the section header.
  void Run() {
    for (const auto& [key, entries] : section_.keys) CheckKey(key, entries);
    CheckIneffectiveKeys(ini_, name_, version_, texts_, images_, out_);
    if (!view_.shown && (!texts_.empty() || !images_.empty())) {
      Add(out_, section_.header_line,
          SectionName(name_) + " holds primitives, but no view shows the " +
              name_ + " page");
    }
  }

 private:
  bool Has(def::KeyPlace kind, int index) const {
    const auto& found = kind == def::KeyPlace::kText ? texts_ : images_;
    return found.count(index) != 0;
  }

  // The key that makes a primitive of `kind` at `index`, or null.
  const LocatedEntry* PrimitiveEntry(def::KeyPlace kind, int index) const {
    return ini_.Find(name_, def::KeyName(def::PrimitiveKeyOf(kind), index));
  }

  // Page count keys come first. Any other key is split into a name and digits; an unknown name or
  // an unusable index stops the check with a finding. Otherwise only the last definition is
  // checked, as a primitive or as an attribute.
  void CheckKey(const std::string& key,
                const std::vector<LocatedEntry>& entries) {
    const uint64_t dropped = Dropped(section_, key);
    if (const Key* count = def::FindPageKey(key)) {
      CheckRepeats(key, entries, dropped, out_);
      CheckValue(*count, key, entries.back(), out_);
      return;
    }
    const IndexedKey split = SplitIndexedKey(key);
    const Key* rule = def::FindPrimitiveKey(split.name);
    if (rule == nullptr) {
      ReportUnknownKey(name_, key, entries, dropped, out_);
      return;
    }
    // An index of 0 stands for any unusable digits: none, only zeros, leading zeros, or out of
    // range.
    const int index = ParseIndex(split.digits);
    if (index == 0) {
      ReportBadIndex(key, split, entries, dropped);
      return;
    }
    CheckRepeats(key, entries, dropped, out_);
    const LocatedEntry& entry = entries.back();
    if (rule->makes_primitive) {
      CheckPrimitiveKey(key, *rule, index, entry);
    } else {
      CheckAttribute(key, *rule, index, entry);
    }
  }

  void ReportBadIndex(const std::string& key, const IndexedKey& split,
                      const std::vector<LocatedEntry>& entries,
                      uint64_t dropped) {
    std::string message;
    // "text" has no digits, "text00" has only zeros, "text007" gives the suggestion "text7", and
    // digits that still do not parse after the zeros are stripped count as out of range.
    const size_t nonzero = split.digits.find_first_not_of('0');
    if (split.digits.empty()) {
      message = Quote(key) + " is not read: the key needs a primitive " +
                "index, as in \"" + key + "1\"";
    } else if (nonzero == std::string::npos) {
      message = Quote(key) + " is not read: primitive indexes start at 1";
    } else if (nonzero > 0 && ParseIndex(split.digits.substr(nonzero)) != 0) {
      message = Quote(key) +
                " is not read: an index has no leading zeros (did you mean \"" +
                split.name + split.digits.substr(nonzero) + "\"?)";
    } else {
      message = Quote(key) + " is not read: its index is out of range";
    }
    for (const LocatedEntry& e : entries) Add(out_, e.line, message);
    out_->CountMore(dropped);
  }

  // "text" + index or "image" + index.
  void CheckPrimitiveKey(const std::string& key, const Key& rule, int index,
                         const LocatedEntry& entry) {
    const bool is_text = rule.place == def::KeyPlace::kText;
    const char* const noun = is_text ? "text" : "image";
    // With an empty value there is no primitive at this index, so no further checks run.
    if (entry.value.empty()) {
      Add(out_, entry.line,
          key + " is empty, so index " + std::to_string(index) + " holds no " +
              noun + " primitive");
      return;
    }
    // With numtext 2 and numimage 1, the bound is 3, so "text4" is reported here and is not
    // checked further.
    if (index > bound_) {
      Add(out_, entry.line,
          key + " is not read: index " + std::to_string(index) + " is beyond " +
              def::kNumText.name + " + " + def::kNumImage.name + " (" +
              std::to_string(bound_) + ")");
      return;
    }
    CheckValue(rule, key, entry, out_);
    if (is_text) {
      CheckTextVariables(key, entry, !view_.breaks_lines, out_);
    } else {
      CheckImage(key, entry);
    }
    // Both kinds at one index: reported once, at the later of the two.
    const def::KeyPlace other =
        is_text ? def::KeyPlace::kImage : def::KeyPlace::kText;
    if (Has(other, index)) {
      const LocatedEntry* o = PrimitiveEntry(other, index);
      // The pair is reported only from the later line, so it appears once.
      if (o->line < entry.line) {
        Add(out_, entry.line,
            "index " + std::to_string(index) +
                " holds both a text and an image (line " +
                std::to_string(o->line) +
                "); both are read, the text first, and written back they get "
                "two indexes");
      }
    }
  }

  // The check waits until every reference is known (they are loaded all
  // at once); its finding keeps its place among those of its line.
  void CheckImage(const std::string& key, const LocatedEntry& entry) {
    // Without `check_images`, nothing is queued. ReserveOrder keeps the finding's place among this
    // line's findings, although it is added later.
    if (!options_.check_images) return;
    pending_images_->push_back(
        {entry.line, out_->ReserveOrder(), key, entry.value});
  }

  void CheckAttribute(const std::string& key, const Key& rule, int index,
                      const LocatedEntry& entry) {
    const def::KeyPlace kind = rule.place;
    const char* const noun = kind == def::KeyPlace::kText ? "text" : "image";
    if (!Has(kind, index)) {
      const LocatedEntry* owner = PrimitiveEntry(kind, index);
      // A primitive beyond the bound is reported at its own key.
      if (owner != nullptr && !owner->value.empty() && index > bound_) return;
      std::string message = key + " is not read: there is no " +
                            std::string(noun) + " primitive " +
                            std::to_string(index);
      const def::KeyPlace other = kind == def::KeyPlace::kText
                                      ? def::KeyPlace::kImage
                                      : def::KeyPlace::kText;
      // A hint when the index holds the other kind, such as "image3" attributes set on a "text3".
      if (Has(other, index)) {
        message += " (index " + std::to_string(index) + " holds " +
                   (other == def::KeyPlace::kText ? "a text" : "an image") +
                   ")";
      }
      Add(out_, entry.line, std::move(message));
      return;
    }
    // The primitive exists, but this view never reads the key.
    if (!def::ReadsOn(rule, view_.view)) {
      Add(out_, entry.line,
          key + " is not read: the [" + name_ + "] page has no " + rule.name +
              " key");
      return;
    }
    if (rule.legacy == nullptr) {
      CheckValue(rule, key, entry, out_);
      return;
    }
    // Legacy keys are read only in version 1. Otherwise the value is not checked, because it is
    // ignored.
    if (version_ != 1) {
      Add(out_, entry.line,
          key +
              " is ignored: legacy keys are read only in version 1, and "
              "this definition is version " +
              std::to_string(version_));
      return;
    }
    // In version 1, every legacy key gets a finding that says what it becomes.
    Add(out_, entry.line,
        DescribeLegacy(rule, index, entry.value, ini_, name_));
  }

  const LocatedIni& ini_;
  const std::string& name_;
  const Section& view_;
  const LocatedSection& section_;
  const int version_;
  const LintOptions& options_;
  std::vector<PendingImage>* const pending_images_;
  Findings* const out_;
  // The highest primitive index that is read: numtext + numimage.
  const int64_t bound_;
  // Index to the entry that makes the primitive, filled from FindPrimitives.
  std::map<int, const LocatedEntry*> texts_;
  std::map<int, const LocatedEntry*> images_;
};

void CheckImages(const LintOptions& options,
                 const std::vector<PendingImage>& pending, Findings* out) {
  if (pending.empty()) return;
  std::vector<std::string> references;
  for (const PendingImage& p : pending) references.push_back(p.reference);
  // Sorted and deduplicated, so `check_images` sees each distinct reference once.
  std::sort(references.begin(), references.end());
  references.erase(std::unique(references.begin(), references.end()),
                   references.end());
  const std::map<std::string, std::string> failures =
      options.check_images(references);
  // A failing reference used by several primitives gives a finding at each of them.
  for (const PendingImage& p : pending) {
    const auto it = failures.find(p.reference);
    if (it == failures.end()) continue;
    std::string message =
        p.key + " " + Quote(p.reference) + " cannot be loaded";
    // The reason is kept to one line of at most 200 bytes.
    if (!it->second.empty()) message += ": " + OneLine(it->second, 200);
    out->AddAt(p.line, p.order, std::move(message));
  }
}

}  // namespace

std::vector<LintFinding> LintDefinition(const std::string& bytes,
                                        const LintOptions& options,
                                        uint64_t* more) {
  Findings out(options.max_findings);
  // Bytes that are not text say nothing line by line: when they hold no
  // page section either, what they are is the one finding.
  if (!DescribeNotText(bytes).empty()) {
    LocatedReadOptions quiet;
    quiet.on_header = [](const LocatedHeader&) {};
    quiet.on_skipped = [](const SkippedLine&) {};
    quiet.max_entries_per_key = 2;
    const std::optional<std::string> nothing =
        DescribeNoPageSection(bytes, ReadLocatedIni(bytes, quiet));
    if (nothing) {
      out.Add(1, *nothing);
      return out.Take(more);
    }
  }
  // Headers and skipped lines are checked as they are read, and a key's
  // definitions kept only as far as findings can be kept, so that memory
  // does not grow with them.
  LocatedReadOptions read;
  read.on_header = [&](const LocatedHeader& h) { CheckHeader(h, &out); };
  read.on_skipped = [&](const SkippedLine& s) { CheckSkippedLine(s, &out); };
  // The condition keeps the + 2 from wrapping around SIZE_MAX.
  read.max_entries_per_key =
      options.max_findings < SIZE_MAX - 2 ? options.max_findings + 2 : SIZE_MAX;
  const LocatedIni ini = ReadLocatedIni(bytes, read);
  if (const std::optional<std::string> nothing =
          DescribeNoPageSection(bytes, ini)) {
    out.Add(1, *nothing);
  }
  // A file that states no version is a version-1 file.
  const int version =
      ReadIntValue(ini.Find(def::kVersion.section->name, def::kVersion.name),
                   def::kVersion.fallback.n[0]);
  std::vector<PendingImage> images;
  for (const auto& [name, section] : ini.sections) {
    // Sections that are neither global nor view get no key checks here; their headers were already
    // checked as they were read.
    if (IsGlobalSection(name)) {
      CheckGlobalSection(name, section, &out);
    } else if (IsViewSection(name)) {
      ViewSectionCheck(ini, name, version, options, &images, &out).Run();
    }
  }
  // Runs after every section, so the image loader is called at most once.
  CheckImages(options, images, &out);
  CheckByteOrderMarks(bytes, &out);
  return out.Take(more);
}

// For example, "a.ini:12: warning: key ..." for a warning.
std::string FormatFinding(const std::string& file, const LintFinding& finding) {
  return file + ":" + std::to_string(finding.line) +
         (finding.severity == LintFinding::Severity::kNote ? ": note: "
                                                           : ": warning: ") +
         finding.message;
}

}  // namespace wmtool
