/*
 * Turns a legacy key's value into a sentence saying what the component reads it as, by way of
 * ReadLegacy. The sentence says either that the value changes nothing or which settings it
 * becomes. It adds the value of each integer key enabled by a flag the value turns on, the case's
 * note, and for an incomplete reading the incomplete text and any near-miss word of another case.
 */
#include "tools/watermark/lint/legacy_keys.h"

#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/lint/value_check.h"

namespace wmtool {
namespace {

namespace def = watermark::definition;

// " at angle 30": the key that `flag` turns on, with its value.
std::string TurnedOn(const def::Key& flag, int index, const LocatedIni& ini,
                     const std::string& section) {
  std::string out;
  for (const def::Key* key : def::AllKeys()) {
    // Only integer keys gated by this flag are named.
    if (key->only_when != &flag || key->type != def::ValueType::kInt) continue;
    const LocatedEntry* entry = ini.Find(section, def::KeyName(*key, index));
    // The number used when the entry gives none: the key's fallback when the row reads one, else
    // its initial value.
    const int fallback =
        key->reads_fallback ? key->fallback.n[0] : key->initial.n[0];
    out += std::string(" at ") + key->name + " " +
           std::to_string(ReadIntValue(entry, fallback));
  }
  return out;
}

}  // namespace

std::string DescribeLegacy(const def::Key& key, int index,
                           const std::string& value, const LocatedIni& ini,
                           const std::string& section) {
  const std::string name = def::KeyName(key, index);
  if (value.empty()) return "legacy " + name + " is empty and changes nothing";
  const std::string head = "legacy " + name + " " + Quote(value);
  const def::LegacyReading reading = def::ReadLegacy(key, value);
  // No case took the value, so the key's no_effect text explains why.
  if (reading.taken == nullptr)
    return head + " changes nothing: " + key.legacy->no_effect;

  std::string message = head + " becomes ";
  for (size_t i = 0; i < reading.settings.size(); ++i) {
    const def::LegacyReading::Setting& s = reading.settings[i];
    if (i > 0) message += ", ";
    message += def::KeyName(*s.key, index) + "=" + s.written;
    // A flag set to a nonzero value also names the values of the keys it turns on.
    if (s.key->type == def::ValueType::kFlag && s.n[0] != 0)
      message += TurnedOn(*s.key, index, ini, section);
  }
  const def::LegacyCase& taken = *reading.taken;
  if (taken.note != nullptr) message += taken.note;
  if (!reading.complete) {
    message += std::string("; ") + taken.incomplete;
    // A word of another case, with other letter case or blanks around it.
    const std::string meant = TrimBlanks(value);
    for (int c = 0; c < key.legacy->count; ++c) {
      const def::LegacyCase& other = key.legacy->cases[c];
      if (other.match == def::LegacyCase::kWord &&
          EqualsIgnoringCase(meant, other.word)) {
        message += std::string(" (did you mean \"") + other.word + "\"?)";
      }
    }
  } else if (reading.negative && taken.negative != nullptr) {
    message += std::string("; ") + taken.negative;
  }
  return message;
}

}  // namespace wmtool
