/*
 * Finds definition keys and text values that the component reads but that change nothing, and
 * stray byte-order marks, and adds each as a finding to a FindingList. CheckIneffectiveKeys runs
 * each text and image primitive of a view section through CheckPrimitive. CheckPrimitive tests
 * each non-legacy key of that place read on the section's view against its only_when flag
 * (FlagIsTrue, which in version 1 also consults legacy keys) and its inert names. For texts on
 * shown pages without an always-present model instance it also runs CheckModelReferences.
 * CheckByteOrderMarks works on the raw bytes alone and counts lines itself.
 */
#include "tools/watermark/lint/ineffective_keys.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/watermark/lint/key_lookup.h"
#include "tools/watermark/lint/lint_text.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/definition_names.h"

namespace wmtool {
namespace {

namespace def = watermark::definition;

// The UTF-8 bytes of U+FEFF, compared three at a time in CheckByteOrderMarks.
constexpr char kBom[] = "\xEF\xBB\xBF";
// A flag's true, as Value numbers.
constexpr int64_t kTrueNumbers[4] = {1, 0, 0, 0};

// The section whose views always show a model instance.
const char* ModelSectionName() {
  // The first view section marked kAlways wins; with none, the empty name leaves the message's
  // brackets empty.
  for (const def::Section* s : def::kViewSections) {
    if (s->model_instance == def::ModelInstance::kAlways) return s->name;
  }
  return "";
}

void CheckModelReferences(const def::Section& section, int index,
                          const LocatedEntry& text, FindingList* out) {
  std::string found;
  // A model-instance variable is preferred over a property reference, and the variable quoted is
  // the first in kModelInstanceVariables order, not the earliest in the text.
  for (const char* variable : def::kModelInstanceVariables) {
    const std::string token = def::Braced(variable);
    if (text.value.find(token) != std::string::npos) {
      found = token;
      break;
    }
  }
  const std::vector<std::string> references = PropertyReferences(text.value);
  if (found.empty() && !references.empty()) found = references.front();
  if (found.empty()) return;
  std::string message = Quote(found) + " in " +
                        def::KeyName(def::kText, index) +
                        " stays as written: the views of the [" + section.name +
                        "] page show no model instance";
  if (section.model_instance == def::ModelInstance::kSometimes) {
    message += " (only a drawing made from a 3D model has one)";
  }
  message += std::string("; properties and component names fill in on the [") +
             ModelSectionName() + "] page";
  out->Add(text.line, std::move(message));
}

// Whether `flag` of the primitive `index` is true: its value is exactly
// "true", or in version 1 a legacy key of the primitive makes it so.
bool FlagIsTrue(const LocatedIni& ini, const std::string& section, int version,
                const Key& flag, int index) {
  const LocatedEntry* entry = ini.Find(section, def::KeyName(flag, index));
  // The flag is true only when its value equals, byte for byte, what WrittenValue writes for the
  // true numbers; other spellings of true do not count.
  if (entry != nullptr &&
      entry->value == def::WrittenValue(flag, kTrueNumbers, nullptr)) {
    return true;
  }
  if (version != 1) return false;
  // In version 1 only, any legacy key of the same place may set this flag through its reading, and
  // a nonzero first number turns it on.
  for (const Key* legacy : def::AllKeys()) {
    if (legacy->place != flag.place || legacy->legacy == nullptr) continue;
    const LocatedEntry* e = ini.Find(section, def::KeyName(*legacy, index));
    if (e == nullptr) continue;
    for (const auto& setting : def::ReadLegacy(*legacy, e->value).settings) {
      if (setting.key == &flag && setting.n[0] != 0) return true;
    }
  }
  return false;
}

// "has no effect" and why, the row's "%s" filled with `flag`.
std::string NoEffect(const Key& key, const std::string& flag) {
  // A row without no_effect gives just " has no effect"; only the first "%s" is replaced.
  std::string why = key.no_effect != nullptr ? key.no_effect : "";
  const size_t at = why.find("%s");
  if (at != std::string::npos) why.replace(at, 2, flag);
  return " has no effect" + why;
}

// The keys of the primitive `index` (a `place` one) that change nothing.
void CheckPrimitive(const LocatedIni& ini, const def::Section& section,
                    int version, def::KeyPlace place, int index,
                    FindingList* out) {
  for (const Key* key : def::AllKeys()) {
    if (key->place != place || key->legacy != nullptr ||
        !def::ReadsOn(*key, section.view)) {
      continue;
    }
    const std::string name = def::KeyName(*key, index);
    const LocatedEntry* entry = ini.Find(section.name, name);
    if (entry == nullptr) continue;
    // The finding names the gating flag's key with the same index as this key.
    if (key->only_when != nullptr &&
        !FlagIsTrue(ini, section.name, version, *key->only_when, index)) {
      out->Add(entry->line,
               name + NoEffect(*key, def::KeyName(*key->only_when, index)));
    }
    if (key->inert_names != 0) {
      // inert_names is a bit mask over the key's names: bit i set means names[i] changes nothing.
      // A mask of 5 marks names 0 and 2, so a value equal to either is reported.
      for (int i = 0; i < key->names->count; ++i) {
        if ((key->inert_names >> i & 1u) != 0 &&
            entry->value == key->names->names[i]) {
          out->Add(entry->line, name + " " + Quote(entry->value) +
                                    NoEffect(*key, std::string()));
        }
      }
    }
  }
}

}  // namespace

void CheckIneffectiveKeys(const LocatedIni& ini, const std::string& section,
                          int version,
                          const std::map<int, const LocatedEntry*>& texts,
                          const std::map<int, const LocatedEntry*>& images,
                          FindingList* out) {
  const def::Section* view = def::FindSection(section);
  // Unknown sections and global sections (view below 0) hold no primitives to check.
  if (view == nullptr || view->view < 0) return;
  for (const auto& [index, text] : texts) {
    CheckPrimitive(ini, *view, version, def::KeyPlace::kText, index, out);
    if (view->shown && view->model_instance != def::ModelInstance::kAlways)
      CheckModelReferences(*view, index, *text, out);
  }
  for (const auto& entry : images) {
    CheckPrimitive(ini, *view, version, def::KeyPlace::kImage, entry.first,
                   out);
  }
}

void CheckByteOrderMarks(const std::string& bytes, FindingList* out) {
  // Lines count from 1; reported_line 0 matches no line, so the first mark found is never skipped
  // as already reported.
  int64_t line = 1;
  int64_t reported_line = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' ||
        (c == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
      ++line;
      continue;
    }
    // The mark at byte 0 is the one the reader skips, and a line already reported is passed over,
    // giving at most one finding per line. Near the end, compare takes fewer than three bytes and
    // cannot match.
    if (c != kBom[0] || i == 0 || line == reported_line ||
        bytes.compare(i, 3, kBom) != 0) {
      continue;
    }
    // The line is marked before WouldKeep, so a counted line is also counted only once.
    reported_line = line;
    // Asking first avoids building the long message for a finding that would only be counted.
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
