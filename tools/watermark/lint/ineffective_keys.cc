#include "tools/watermark/lint/ineffective_keys.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/lint/value_check.h"

namespace wmtool {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

// The view sections whose views never show a model instance, and the
// drawing section, whose views show one only for a drawing made from a
// 3D model.
bool ShowsNoModelInstance(const std::string& section) {
  return section == "image" || section == "document" || section == "ecad" ||
         section == "drawing";
}

void CheckModelReferences(const std::string& section, int index,
                          const LocatedEntry& text, FindingList* out) {
  std::string found;
  for (const char* token : {"{rootcompname}", "{compname}", "{comppath}"}) {
    if (text.value.find(token) != std::string::npos) {
      found = token;
      break;
    }
  }
  const std::vector<std::string> references = PropertyReferences(text.value);
  if (found.empty() && !references.empty()) found = references.front();
  if (found.empty()) return;
  std::string message = Quote(found) + " in text" + std::to_string(index) +
                        " stays as written: the views of the [" + section +
                        "] page show no model instance";
  if (section == "drawing") {
    message += " (only a drawing made from a 3D model has one)";
  }
  message += "; properties and component names fill in on the [model] page";
  out->Add(text.line, std::move(message));
}

// A fill type that is read (a name of its table, exactly) and drawn as
// "none". Other values are reported as values the reader does not know.
bool IsFillWithoutEffect(const std::string& value) {
  for (const char* name : {"bdiagonal", "cross", "diagcross", "fdiagonal",
                           "horizontal", "vertical", "opaque"}) {
    if (value == name) return true;
  }
  return false;
}

}  // namespace

void CheckIneffectiveKeys(const LocatedIni& ini, const std::string& section,
                          int version,
                          const std::map<int, const LocatedEntry*>& texts,
                          const std::map<int, const LocatedEntry*>& images,
                          FindingList* out) {
  for (const auto& [index, text] : texts) {
    const std::string n = std::to_string(index);
    const LocatedEntry* angle = ini.Find(section, "angle" + n);
    const LocatedEntry* diagonal = ini.Find(section, "diagonal" + n);
    const LocatedEntry* escapement = ini.Find(section, "escapement" + n);
    const bool turned = (diagonal != nullptr && diagonal->value == "true") ||
                        (version == 1 && escapement != nullptr &&
                         ReadIntValue(escapement, 0) != 0);
    if (angle != nullptr && !turned) {
      out->Add(angle->line, "angle" + n +
                                " has no effect: the text is turned only with "
                                "diagonal" +
                                n + "=true, and is drawn upright");
    }
    const LocatedEntry* fill = ini.Find(section, "filltype" + n);
    if (fill != nullptr && IsFillWithoutEffect(fill->value)) {
      out->Add(fill->line,
               "filltype" + n + " " + Quote(fill->value) +
                   " has no effect on the page: the text is drawn filled, "
                   "as with \"none\"; only \"hollow\" changes it (outlines)");
    }
    if (ShowsNoModelInstance(section)) {
      CheckModelReferences(section, index, *text, out);
    }
  }
  for (const auto& entry : images) {
    const std::string n = std::to_string(entry.first);
    const LocatedEntry* merge = ini.Find(section, "merge" + n);
    if (merge != nullptr && (merge->value == "and" || merge->value == "or" ||
                             merge->value == "xor")) {
      out->Add(merge->line,
               "merge" + n + " " + Quote(merge->value) +
                   " has no effect: the picture is laid over the page as "
                   "with \"copy\" (its own transparency still shows)");
    }
  }
}

void CheckByteOrderMarks(const std::string& bytes, FindingList* out) {
  int64_t line = 1;
  int64_t reported_line = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' ||
        (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
      ++line;
      continue;
    }
    if (c != kBom[0] || i == 0 || line == reported_line ||
        bytes.compare(i, 3, kBom) != 0) {
      continue;
    }
    reported_line = line;
    if (!out->WouldKeep(line)) {
      out->CountMore(1);
      continue;
    }
    out->Add(line,
             "a byte-order mark (the invisible character U+FEFF, bytes EF BB "
             "BF) stands inside this line: only one at the very start of the "
             "file is skipped, so this one is read as part of the line's "
             "header, key or value (a file pasted after another?)");
  }
}

}  // namespace wmtool
