/*
 * Builds the guide's Markdown key-reference tables from the component's key table and splices them
 * into the guide between marker comments. KeyTable gets its rows from KeyLines, which folds an
 * undocumented key into the row above when section, kind, default and views all match, and fills
 * each row from Kind, Default and Meaning of the row's first key. LegacyTable lists each legacy
 * key's cases and renders each case's settings from the number names in its documented value.
 * UpdateKeyReferences rebuilds every table whose markers it finds and names the others.
 */
#include "tools/watermark/lint/key_reference.h"

#include <string>
#include <vector>

#include "watermark/data/definition_keys.h"

namespace wmtool {
namespace {

namespace def = watermark::definition;
using def::Key;
using def::KeyPlace;
using def::ValueType;

std::string Code(const std::string& text) { return "`" + text + "`"; }

// A key as the guide names it: with "N" for a primitive's index.
std::string GuideName(const Key& key) {
  // Text and image keys take an index, shown as "N".
  const bool indexed =
      key.place == KeyPlace::kText || key.place == KeyPlace::kImage;
  return std::string(key.name) + (indexed ? "N" : "");
}

// The kind of value, as the guide's tables say it.
std::string Kind(const Key& key) {
  std::string kind;
  switch (key.type) {
    case ValueType::kString:
      kind = "text";
      break;
    case ValueType::kInt:
      kind = "integer";
      break;
    case ValueType::kFlag:
      kind = "flag";
      break;
    case ValueType::kName:
      // A name key lists each name it accepts, as code, separated by commas.
      for (int i = 0; i < key.names->count; ++i) {
        if (i > 0) kind += ", ";
        kind += Code(key.names->names[i]);
      }
      break;
    case ValueType::kPoint:
      kind = "point";
      break;
    case ValueType::kSize:
      kind = "size `w, h`";
      break;
    case ValueType::kBox:
      kind = "box `x0, y0, x1, y1`";
      break;
    case ValueType::kColour:
      kind = "colour";
      break;
  }
  // The unit, when the row has one, follows the kind after a comma.
  if (key.unit != nullptr) kind += std::string(", ") + key.unit;
  return kind;
}

// What a missing or malformed value reads as; numbers and flags plain,
// everything else as code.
std::string Default(const Key& key) {
  // A key that makes the primitive has no default, shown as a dash.
  if (key.makes_primitive) return "—";
  const std::string value = def::WrittenFallback(key);
  if (key.type == ValueType::kInt || key.type == ValueType::kFlag) return value;
  return Code(value);
}

// The meaning, with the pages that read the key when not all do.
std::string Meaning(const Key& key) {
  std::string meaning = key.doc != nullptr ? key.doc : "";
  // Global keys get no page list.
  if (key.place == KeyPlace::kGlobal) return meaning;
  std::vector<std::string> pages;
  for (const def::Section* s : def::kViewSections) {
    if (def::ReadsOn(key, s->view))
      pages.push_back(Code(std::string("[") + s->name + "]"));
  }
  // A key read on every view section gets no list. Otherwise three pages join as "`[a]`, `[b]` and
  // `[c]`": ", " before the second page and " and " before the last.
  if (pages.size() == def::kNumViewSections) return meaning;
  std::string list;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) list += i + 1 == pages.size() ? " and " : ", ";
    list += pages[i];
  }
  if (!meaning.empty()) meaning += " ";
  return meaning + "Read only in " + list + ".";
}

bool InTable(const Key& key, KeyReference which) {
  // A legacy key appears only in the legacy table, whatever its place.
  if (key.legacy != nullptr) return which == KeyReference::kLegacy;
  switch (which) {
    case KeyReference::kGlobal:
      return key.place == KeyPlace::kGlobal;
    case KeyReference::kPage:
      return key.place == KeyPlace::kPage;
    case KeyReference::kText:
      return key.place == KeyPlace::kText;
    case KeyReference::kImage:
      return key.place == KeyPlace::kImage;
    case KeyReference::kLegacy:
      break;
  }
  return false;
}

// One line of a table of keys, and the keys it names.
struct KeyLine {
  const Key* first;
  std::string keys;
};

// The keys of `which`, a key without a meaning of its own joined to the
// line above it when it is of the same section and reads alike.
std::vector<KeyLine> KeyLines(KeyReference which) {
  std::vector<KeyLine> lines;
  for (const Key* key : def::AllKeys()) {
    if (!InTable(*key, which)) continue;
    // Only a key without doc is joined, and only to the row just above, compared through that
    // row's first key; a documented key always starts a new row.
    if (key->doc == nullptr && !lines.empty()) {
      const Key& above = *lines.back().first;
      if (above.section == key->section && Kind(above) == Kind(*key) &&
          Default(above) == Default(*key) && above.views == key->views) {
        lines.back().keys += ", " + Code(GuideName(*key));
        continue;
      }
    }
    lines.push_back({key, Code(GuideName(*key))});
  }
  return lines;
}

std::string KeyTable(KeyReference which) {
  std::string out;
  // Only the global table has a Section column; the text and image tables say Value and note that
  // the default also covers a malformed value.
  if (which == KeyReference::kGlobal) {
    out += "| Section | Key | Kind | Default | Meaning |\n";
    out += "|---|---|---|---|---|\n";
  } else if (which == KeyReference::kPage) {
    out += "| Key | Kind | Default | Meaning |\n";
    out += "|---|---|---|---|\n";
  } else {
    out += "| Key | Value | Default (also for a malformed value) | Meaning |\n";
    out += "|---|---|---|---|\n";
  }
  for (const KeyLine& line : KeyLines(which)) {
    const Key& key = *line.first;
    out += "| ";
    if (which == KeyReference::kGlobal)
      out += Code(std::string("[") + key.section->name + "]") + " | ";
    out += line.keys + " | " + Kind(key) + " | " + Default(key) + " | " +
           Meaning(key) + " |\n";
  }
  return out;
}

// The names of a legacy value's numbers, from the case's values in the
// guide ("`x0,y0,x1,y1`").
std::vector<std::string> NumberNames(const def::LegacyCase& c) {
  std::vector<std::string> names;
  std::string name;
  // Backticks are dropped and commas split the names: "`x0,y0,x1,y1`" gives x0, y0, x1 and y1.
  // Blanks stay part of a name.
  for (const char* p = c.doc_value; *p != '\0'; ++p) {
    if (*p == '`') continue;
    if (*p == ',') {
      names.push_back(name);
      name.clear();
    } else {
      name += *p;
    }
  }
  names.push_back(name);
  return names;
}

// "`deltaxyN=x1−x0, y1−y0`".
std::string Setting(const def::LegacySetting& s,
                    const std::vector<std::string>& numbers) {
  std::string value;
  // A fixed value is written as it stands; otherwise each of two parts is a named number, minus a
  // second one when its index is not negative.
  if (s.value != nullptr) {
    value = s.value;
  } else {
    // An index outside the names reads as "0".
    const auto name = [&](int i) {
      return i >= 0 && static_cast<size_t>(i) < numbers.size()
                 ? numbers[static_cast<size_t>(i)]
                 : std::string("0");
    };
    // With names x0, y0, x1, y1 and from {{2,0},{3,1}}, this writes "x1−x0, y1−y0".
    for (int i = 0; i < 2; ++i) {
      if (i > 0) value += ", ";
      value += name(s.from[i][0]);
      if (s.from[i][1] >= 0) value += "−" + name(s.from[i][1]);
    }
  }
  return Code(GuideName(*s.key) + "=" + value);
}

std::string LegacyTable() {
  std::string out = "| Legacy key | Value | Read as |\n|---|---|---|\n";
  for (const Key* key : def::AllKeys()) {
    if (key->legacy == nullptr) continue;
    // The key's name and place fill only its first row; line then clears first, so later rows of
    // the same key start with an empty cell.
    std::string first =
        Code(GuideName(*key)) +
        (key->place == KeyPlace::kText ? " (texts)" : " (images)");
    const auto line = [&](const std::string& value, const std::string& as) {
      out += (first.empty() ? "| " : "| " + first + " ") + "| " + value +
             " | " + as + " |\n";
      first.clear();
    };
    for (int c = 0; c < key->legacy->count; ++c) {
      const def::LegacyCase& option = key->legacy->cases[c];
      const std::vector<std::string> numbers = NumberNames(option);
      std::string as;
      for (int s = 0; s < option.count; ++s) {
        if (s > 0) as += ", ";
        as += Setting(option.settings[s], numbers);
      }
      if (option.doc_note != nullptr) as += std::string("; ") + option.doc_note;
      line(option.doc_value, as);
      // A case whose reading can be incomplete gets a second row for any other value.
      if (option.doc_incomplete != nullptr)
        line("anything else", option.doc_incomplete);
    }
    // A last row names the values that change nothing.
    if (key->legacy->doc_no_effect != nullptr)
      line(key->legacy->doc_no_effect, "nothing");
  }
  return out;
}

constexpr char kEnd[] = "<!-- end of key reference -->";

std::string Marker(KeyReference which) {
  return std::string("<!-- key reference: ") + KeyReferenceName(which) + " -->";
}

}  // namespace

std::string MakeKeyReference(KeyReference which) {
  return which == KeyReference::kLegacy ? LegacyTable() : KeyTable(which);
}

const char* KeyReferenceName(KeyReference which) {
  switch (which) {
    case KeyReference::kGlobal:
      return "global";
    case KeyReference::kPage:
      return "page";
    case KeyReference::kText:
      return "text";
    case KeyReference::kImage:
      return "image";
    case KeyReference::kLegacy:
      return "legacy";
  }
  return "";
}

std::string UpdateKeyReferences(const std::string& guide,
                                std::string* missing) {
  std::string out = guide;
  if (missing != nullptr) missing->clear();
  // Tables are replaced in this fixed order, each search running over the text already updated.
  for (const KeyReference which :
       {KeyReference::kGlobal, KeyReference::kPage, KeyReference::kText,
        KeyReference::kImage, KeyReference::kLegacy}) {
    const std::string marker = Marker(which) + "\n";
    // The end marker is searched for only after the start marker; if either is missing, the table
    // is named in missing and that part of the guide stays as it was.
    const size_t start = out.find(marker);
    const size_t end =
        start == std::string::npos ? start : out.find(kEnd, start);
    if (end == std::string::npos) {
      if (missing != nullptr) {
        if (!missing->empty()) *missing += " ";
        *missing += KeyReferenceName(which);
      }
      continue;
    }
    // Everything from the line after the start marker up to the end marker is replaced, and the
    // new table ends in a newline, so the end marker starts a line.
    const size_t from = start + marker.size();
    out.replace(from, end - from, MakeKeyReference(which));
  }
  return out;
}

}  // namespace wmtool
