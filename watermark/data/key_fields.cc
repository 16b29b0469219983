/*
 * Keeps the keys that no field of a model part holds, each in a KeyValues entry of four ints and a
 * string. EntryOf finds or appends the entry, seeded from the key's initial value. ReadOther and
 * WriteOther pass it through IniFile by the key's value type. OtherIsInitial lets unless-default
 * keys be skipped on write, and the numbers-and-text SetOther takes a legacy reading's result.
 */
#include "watermark/data/key_fields.h"

#include <cstdint>

namespace watermark {
namespace keyfields {

using definition::ValueType;

// Copies all four numbers whatever the type, so a kind using fewer still carries the row's unused
// ones; a null text becomes empty.
void SetOther(KeyValues::Entry& entry, const Value& v) {
  for (int i = 0; i < 4; ++i) entry.n[i] = v.n[i];
  entry.text = v.text != nullptr ? v.text : "";
}

// Keys are matched by address, not by name. The returned reference points into the vector, so a
// later append through EntryOf can invalidate it.
KeyValues::Entry& EntryOf(KeyValues& values, const Key& key) {
  for (KeyValues::Entry& e : values.entries) {
    if (e.key == &key) return e;
  }
  values.entries.push_back(KeyValues::Entry{&key, {0, 0, 0, 0}, ""});
  SetOther(values.entries.back(), key.initial);
  return values.entries.back();
}

// Each kind of value goes through the field type that holds it elsewhere,
// so that a key without a field reads and writes exactly as one with.
void ReadOther(IniFile& ini, const std::string& section,
               const std::string& name, KeyValues::Entry& entry) {
  const Key& key = *entry.key;
  int* const n = entry.n;
  switch (key.type) {
    case ValueType::kString:
      entry.text = ini.GetValueAsString(section, name, entry.text);
      return;
    case ValueType::kInt:
      n[0] = ini.GetValueAsInt(section, name, n[0]);
      return;
    case ValueType::kFlag:
      n[0] = ini.GetValueAsBool(section, name, n[0] != 0) ? 1 : 0;
      return;
    case ValueType::kName:
      n[0] = ini.GetValueAsEnum(section, name, n[0], key.names->strings(),
                                key.names->count);
      return;
    case ValueType::kPoint:
    case ValueType::kSize: {
      const kgeom::DVec2 v =
          ini.GetValueAsVec(section, name, kgeom::DVec2(n[0], n[1]));
      n[0] = SaturateToInt(v.x);
      n[1] = SaturateToInt(v.y);
      return;
    }
    case ValueType::kBox: {
      const Value held = {{n[0], n[1], n[2], n[3]}, nullptr};
      const kgeom::DBox2D v =
          ini.GetValueAsBox(section, name, Io<kgeom::DBox2D>::From(held));
      n[0] = SaturateToInt(v.p0.x);
      n[1] = SaturateToInt(v.p0.y);
      n[2] = SaturateToInt(v.p1.x);
      n[3] = SaturateToInt(v.p1.y);
      return;
    }
    case ValueType::kColour: {
      // The fourth number is 0 because Io<Color>::From uses only the first three and makes the
      // colour opaque.
      const Value held = {{n[0], n[1], n[2], 0}, nullptr};
      const kgeom::Color c =
          ini.GetValueAsColor(section, name, Io<kgeom::Color>::From(held));
      n[0] = c.GetRedByte();
      n[1] = c.GetGreenByte();
      n[2] = c.GetBlueByte();
      return;
    }
  }
}

void WriteOther(IniFile& ini, const std::string& section,
                const std::string& name, const KeyValues::Entry& entry) {
  const int64_t n[4] = {entry.n[0], entry.n[1], entry.n[2], entry.n[3]};
  ini.SetValueAsString(
      section, name,
      definition::WrittenValue(*entry.key, n, entry.text.c_str()));
}

// A string compares only its text. Every other kind compares all four numbers against the initial
// value, even ones its kind does not use.
bool OtherIsInitial(const KeyValues::Entry& entry) {
  const Value& v = entry.key->initial;
  if (entry.key->type == ValueType::kString)
    return entry.text == (v.text != nullptr ? v.text : "");
  for (int i = 0; i < 4; ++i) {
    if (entry.n[i] != v.n[i]) return false;
  }
  return true;
}

// Sets only the first two numbers, saturating each to int, and replaces the text; n[2] and n[3]
// keep what they held.
void SetOther(KeyValues::Entry& entry, const int64_t* numbers,
              const std::string& written) {
  entry.n[0] = SaturateToInt(static_cast<double>(numbers[0]));
  entry.n[1] = SaturateToInt(static_cast<double>(numbers[1]));
  entry.text = written;
}

}  // namespace keyfields
}  // namespace watermark
