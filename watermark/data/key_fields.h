#ifndef WATERMARK_DATA_KEY_FIELDS_H_
#define WATERMARK_DATA_KEY_FIELDS_H_

// Reading, writing, resetting and copying the parts of the model whose
// settings are keys of the key table (definition_keys.h): the global
// settings and the two kinds of primitive. Each part says once which field
// holds which key; everything else comes from the key's row.
//
// A part `Self` of the model
// - lists its fields in a private static member
//     template <class Visit> static void VisitKeyFields(Visit&& visit);
//   that calls visit(key, &Self::field) for each field that holds a key;
// - holds `KeyValues other_values_` for the keys of its place that no field
//   holds;
// - befriends keyfields::Access.
// A field is an int, a bool, a std::string, an enumeration (a name of the
// key's table), a kgeom::DPoint2D, DVec2 or DBox2D, or a kgeom::Color.

#include <string>
#include <type_traits>

#include "kgeom/color.h"
#include "kgeom/geometry.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/key_values.h"
#include "watermark/inifile/ini_file.h"
#include "watermark/inifile/saturate.h"

namespace watermark {
namespace keyfields {

using definition::Key;
using definition::KeyPlace;
using definition::Value;

// How IniFile reads and writes a field of type T for a key, and how a
// row's value or a legacy key's numbers become one.
template <class T, class Enable = void>
struct Io;

template <>
struct Io<int> {
  static int Read(IniFile& ini, const std::string& s, const std::string& k,
                  const Key&, int fallback) {
    return ini.GetValueAsInt(s, k, fallback);
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key&, int v) {
    ini.SetValueAsInt(s, k, v);
  }
  static int From(const Value& v) { return v.n[0]; }
  static int FromNumbers(const int64_t* n) {
    return SaturateToInt(static_cast<double>(n[0]));
  }
};

template <>
struct Io<bool> {
  static bool Read(IniFile& ini, const std::string& s, const std::string& k,
                   const Key&, bool fallback) {
    return ini.GetValueAsBool(s, k, fallback);
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key&, bool v) {
    ini.SetValueAsBool(s, k, v);
  }
  static bool From(const Value& v) { return v.n[0] != 0; }
  static bool FromNumbers(const int64_t* n) { return n[0] != 0; }
};

template <>
struct Io<std::string> {
  static std::string Read(IniFile& ini, const std::string& s,
                          const std::string& k, const Key&,
                          const std::string& fallback) {
    return ini.GetValueAsString(s, k, fallback);
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key&, const std::string& v) {
    ini.SetValueAsString(s, k, v);
  }
  static std::string From(const Value& v) {
    return v.text != nullptr ? v.text : "";
  }
  static std::string FromNumbers(const int64_t*) { return std::string(); }
};

// An enumeration: a name of the key's table.
template <class E>
struct Io<E, std::enable_if_t<std::is_enum<E>::value>> {
  static E Read(IniFile& ini, const std::string& s, const std::string& k,
                const Key& key, E fallback) {
    return static_cast<E>(ini.GetValueAsEnum(
        s, k, fallback, key.names->strings(), key.names->count));
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key& key, E v) {
    ini.SetValueAsEnum(s, k, v, key.names->strings(), key.names->count);
  }
  static E From(const Value& v) { return static_cast<E>(v.n[0]); }
  static E FromNumbers(const int64_t* n) {
    return static_cast<E>(SaturateToInt(static_cast<double>(n[0])));
  }
};

template <>
struct Io<kgeom::DPoint2D> {
  static kgeom::DPoint2D Read(IniFile& ini, const std::string& s,
                              const std::string& k, const Key&,
                              const kgeom::DPoint2D& fallback) {
    return ini.GetValueAsPoint(s, k, fallback);
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key&, const kgeom::DPoint2D& v) {
    ini.SetValueAsPoint(s, k, v);
  }
  static kgeom::DPoint2D From(const Value& v) {
    return kgeom::DPoint2D(v.n[0], v.n[1]);
  }
  static kgeom::DPoint2D FromNumbers(const int64_t* n) {
    return kgeom::DPoint2D(static_cast<double>(n[0]),
                           static_cast<double>(n[1]));
  }
};

template <>
struct Io<kgeom::DVec2> {
  static kgeom::DVec2 Read(IniFile& ini, const std::string& s,
                           const std::string& k, const Key&,
                           const kgeom::DVec2& fallback) {
    return ini.GetValueAsVec(s, k, fallback);
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key&, const kgeom::DVec2& v) {
    ini.SetValueAsVec(s, k, v);
  }
  static kgeom::DVec2 From(const Value& v) {
    return kgeom::DVec2(v.n[0], v.n[1]);
  }
  // A size made of a legacy box's corners is their difference, which may
  // lie beyond the int range; the writer saturates it.
  static kgeom::DVec2 FromNumbers(const int64_t* n) {
    return kgeom::DVec2(static_cast<double>(n[0]), static_cast<double>(n[1]));
  }
};

template <>
struct Io<kgeom::DBox2D> {
  static kgeom::DBox2D Read(IniFile& ini, const std::string& s,
                            const std::string& k, const Key&,
                            const kgeom::DBox2D& fallback) {
    return ini.GetValueAsBox(s, k, fallback);
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key&, const kgeom::DBox2D& v) {
    ini.SetValueAsBox(s, k, v);
  }
  static kgeom::DBox2D From(const Value& v) {
    return kgeom::DBox2D(kgeom::DPoint2D(v.n[0], v.n[1]),
                         kgeom::DPoint2D(v.n[2], v.n[3]));
  }
  static kgeom::DBox2D FromNumbers(const int64_t* n) {
    return kgeom::DBox2D(
        kgeom::DPoint2D(static_cast<double>(n[0]), static_cast<double>(n[1])),
        kgeom::DPoint2D(0, 0));
  }
};

template <>
struct Io<kgeom::Color> {
  static kgeom::Color Read(IniFile& ini, const std::string& s,
                           const std::string& k, const Key&,
                           const kgeom::Color& fallback) {
    return ini.GetValueAsColor(s, k, fallback);
  }
  static void Write(IniFile& ini, const std::string& s, const std::string& k,
                    const Key&, const kgeom::Color& v) {
    ini.SetValueAsColor(s, k, v);
  }
  // Opaque, as a colour is read.
  static kgeom::Color From(const Value& v) {
    return kgeom::Color::FromBytes(static_cast<uint8_t>(v.n[0] & 0xFF),
                                   static_cast<uint8_t>(v.n[1] & 0xFF),
                                   static_cast<uint8_t>(v.n[2] & 0xFF), 255);
  }
  static kgeom::Color FromNumbers(const int64_t* n) {
    return kgeom::Color::FromBytes(static_cast<uint8_t>(n[0] & 0xFF),
                                   static_cast<uint8_t>(n[1] & 0xFF), 0, 255);
  }
};

// The keys of KeyValues, by their kind of value (key_fields.cc).
void SetOther(KeyValues::Entry& entry, const Value& value);
void ReadOther(IniFile& ini, const std::string& section,
               const std::string& name, KeyValues::Entry& entry);
void WriteOther(IniFile& ini, const std::string& section,
                const std::string& name, const KeyValues::Entry& entry);
bool OtherIsInitial(const KeyValues::Entry& entry);
void SetOther(KeyValues::Entry& entry, const int64_t* numbers,
              const std::string& written);

// The entry of `key` in `values`, made with the key's initial value when
// there is none yet.
KeyValues::Entry& EntryOf(KeyValues& values, const Key& key);

// What a part of the model lists and holds, for the functions below.
struct Access {
  template <class Self, class Visit>
  static void Fields(Visit&& visit) {
    Self::VisitKeyFields(visit);
  }
  template <class Self>
  static KeyValues& Others(Self& self) {
    return self.other_values_;
  }
  template <class Self>
  static const KeyValues& Others(const Self& self) {
    return self.other_values_;
  }
};

// Calls on_field(key, field) for the key's field in `self`, or
// on_other(key, entry) with its entry in the part's KeyValues when no field
// holds it.
template <class Self, class OnField, class OnOther>
void WithKey(Self& self, const Key& key, OnField&& on_field,
             OnOther&& on_other) {
  bool held = false;
  Access::Fields<Self>([&](const Key& k, auto member) {
    if (&k == &key) {
      on_field(key, self.*member);
      held = true;
    }
  });
  if (!held) on_other(key, EntryOf(Access::Others(self), key));
}

// The section of a key: its own for a global key, else `view_section`.
inline std::string SectionOf(const Key& key, const std::string& view_section) {
  return key.place == KeyPlace::kGlobal ? std::string(key.section->name)
                                        : view_section;
}

// Whether the part at `view` (a view type; -1 for the global settings)
// reads `key`.
inline bool Reads(const Key& key, KeyPlace place, int view) {
  return key.place == place && key.legacy == nullptr &&
         (place == KeyPlace::kGlobal || definition::ReadsOn(key, view));
}

// Every key of `place` that `self` holds, at its initial value.
template <class Self>
void ResetKeys(Self& self, KeyPlace place) {
  for (const Key* key : definition::AllKeys()) {
    if (key->place != place || key->legacy != nullptr) continue;
    WithKey(
        self, *key,
        [](const Key& k, auto& field) {
          using T = std::decay_t<decltype(field)>;
          field = Io<T>::From(k.initial);
        },
        [](const Key& k, KeyValues::Entry& entry) {
          SetOther(entry, k.initial);
        });
  }
}

// Reads the keys of `place` that the section of `view` (the global sections
// for -1) holds for the primitive `index`. A missing, empty or malformed
// value keeps the value held, or gives the key's fallback. In a version-1
// definition the legacy keys then set the present keys they stand for.
template <class Self>
void ReadKeys(Self& self, IniFile& ini, KeyPlace place, int view,
              const std::string& view_section, int index, int version) {
  for (const Key* key : definition::AllKeys()) {
    if (!Reads(*key, place, view)) continue;
    const std::string section = SectionOf(*key, view_section);
    const std::string name = definition::KeyName(*key, index);
    WithKey(
        self, *key,
        [&](const Key& k, auto& field) {
          using T = std::decay_t<decltype(field)>;
          field =
              Io<T>::Read(ini, section, name, k,
                          k.reads_fallback ? Io<T>::From(k.fallback) : field);
        },
        [&](const Key& k, KeyValues::Entry& entry) {
          if (k.reads_fallback) SetOther(entry, k.fallback);
          ReadOther(ini, section, name, entry);
        });
  }
  if (version != 1) return;
  for (const Key* key : definition::AllKeys()) {
    if (key->place != place || key->legacy == nullptr ||
        !definition::ReadsOn(*key, view)) {
      continue;
    }
    const definition::LegacyReading reading = definition::ReadLegacy(
        *key, ini.GetValueAsString(view_section,
                                   definition::KeyName(*key, index), ""));
    for (const definition::LegacyReading::Setting& s : reading.settings) {
      WithKey(
          self, *s.key,
          [&](const Key&, auto& field) {
            using T = std::decay_t<decltype(field)>;
            field = Io<T>::FromNumbers(s.n);
          },
          [&](const Key&, KeyValues::Entry& entry) {
            SetOther(entry, s.n, s.written);
          });
    }
  }
}

// Writes the keys of `place` that the section of `view` (the global
// sections for -1) reads, under the primitive's `index`, but `except`
// (which the part writes itself).
template <class Self>
void WriteKeys(Self& self, IniFile& ini, KeyPlace place, int view,
               const std::string& view_section, int index,
               const Key* except = nullptr) {
  for (const Key* key : definition::AllKeys()) {
    if (!Reads(*key, place, view) || key == except) continue;
    const std::string section = SectionOf(*key, view_section);
    const std::string name = definition::KeyName(*key, index);
    const bool unless_default =
        key->written == definition::Written::kUnlessDefault;
    WithKey(
        self, *key,
        [&](const Key& k, auto& field) {
          using T = std::decay_t<decltype(field)>;
          if (unless_default && field == Io<T>::From(k.initial)) return;
          Io<T>::Write(ini, section, name, k, field);
        },
        [&](const Key&, KeyValues::Entry& entry) {
          if (unless_default && OtherIsInitial(entry)) return;
          WriteOther(ini, section, name, entry);
        });
  }
}

// Copies every field that holds a key of `place`, and the values of the
// keys that none holds, from `other`.
template <class Self>
void CopyKeys(Self& self, const Self& other) {
  Access::Fields<Self>(
      [&](const Key&, auto member) { self.*member = other.*member; });
  Access::Others(self) = Access::Others(other);
}

}  // namespace keyfields
}  // namespace watermark

#endif  // WATERMARK_DATA_KEY_FIELDS_H_
