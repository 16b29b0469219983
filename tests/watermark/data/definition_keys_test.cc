#include "watermark/data/definition_keys.h"

#include <cstdint>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "support/ini_text.h"
#include "watermark/data/wm_data.h"
#include "watermark/inifile/ini_file.h"

namespace {

namespace def = watermark::definition;

// A value of `key` other than its default, as written.
std::string OtherValue(const def::Key& key) {
  int64_t n[4] = {key.initial.n[0], key.initial.n[1], key.initial.n[2],
                  key.initial.n[3]};
  switch (key.type) {
    case def::ValueType::kString:
      return key.makes_primitive ? "given.png" : "given";
    case def::ValueType::kInt:
      n[0] += 7;
      break;
    case def::ValueType::kFlag:
      n[0] = n[0] == 0 ? 1 : 0;
      break;
    case def::ValueType::kName:
      n[0] = (n[0] + 1) % key.names->count;
      break;
    default:
      for (int i = 0; i < 4; ++i) n[i] = 3 * i + 1 - n[i];
      break;
  }
  return def::WrittenValue(key, n, nullptr);
}

// Whether the model reads and writes `key` as a setting of its own (the
// version is always written as 2, the counts are the page's).
bool IsSetting(const def::Key& key) {
  return key.legacy == nullptr && key.place != def::KeyPlace::kPage &&
         &key != &def::kVersion;
}

// Where the key stands in the definitions below: its section, and its name
// there (a text's keys at index 1, an image's at 2).
std::pair<std::string, std::string> Place(const def::Key& key) {
  switch (key.place) {
    case def::KeyPlace::kGlobal:
      return {key.section->name, key.name};
    case def::KeyPlace::kImage:
      return {def::kDrawingSection.name, def::KeyName(key, 2)};
    default:
      return {def::kDrawingSection.name, def::KeyName(key, 1)};
  }
}

// What the model writes back of `definition`, each key's value by its
// place.
std::map<std::pair<std::string, std::string>, std::string> Written(
    const std::string& definition) {
  watermark::IniFile in = testsupport::IniFromText(definition);
  const kcore::SmartPtr<watermark::WMData> data(
      new watermark::WMData(&in, nullptr));
  watermark::IniFile out;
  data->Write(out);
  std::map<std::pair<std::string, std::string>, std::string> written;
  for (const def::Key* key : def::AllKeys()) {
    if (!IsSetting(*key)) continue;
    const auto where = Place(*key);
    written[where] =
        out.GetValueAsString(where.first, where.second, "(not written)");
  }
  return written;
}

// Every row is held by the model in a field of its own: a value other than
// its default, read from a definition, is written back as it was, while
// every other key of the model keeps its default.
TEST(KeyTable, EveryKeyIsReadAndWrittenByTheModel) {
  const std::string page = "[" + std::string(def::kDrawingSection.name) +
                           "]\nnumtext=1\nnumimage=1\n" +
                           def::KeyName(def::kText, 1) + "=T\n" +
                           def::KeyName(def::kImage, 2) + "=i.png\n";
  for (const def::Key* key : def::AllKeys()) {
    if (!IsSetting(*key)) continue;
    SCOPED_TRACE(key->name);
    const auto where = Place(*key);
    // A later header of the drawing section would empty it: the key goes
    // into a copy of the page when it is the page's.
    const std::string line = where.second + "=" + OtherValue(*key) + "\n";
    const std::string definition =
        where.first == def::kDrawingSection.name
            ? page + line
            : page + "[" + where.first + "]\n" + line;
    for (const auto& [place, value] : Written(definition)) {
      const def::Key* other = nullptr;
      for (const def::Key* k : def::AllKeys()) {
        if (IsSetting(*k) && Place(*k) == place) other = k;
      }
      if (other == key) {
        EXPECT_EQ(OtherValue(*key), value);
      } else if (!other->makes_primitive &&
                 other->written == def::Written::kAlways) {
        EXPECT_EQ(def::WrittenInitial(*other), value) << other->name;
      }
    }
  }
}

TEST(KeyTable, LegacyValuesBecomePresentKeys) {
  struct Case {
    const def::Key* key;
    const char* value;
    const char* becomes;  // "key=value; ..." of the settings
  };
  const Case kCases[] = {
      {&def::kLegacyPos, "", ""},
      {&def::kLegacyPos, "CeNtEr",
       "textxbasetype=center; textybasetype=center; justification=center; "
       "textbasexy=0, 0; "},
      // Numbers that are not there are 0.
      {&def::kLegacyPos, "7",
       "textunittype=dpipixel; textxbasetype=left; textybasetype=top; "
       "justification=left; textbasexy=7, 0; "},
      {&def::kLegacyEscapement, "0", ""},
      {&def::kLegacyEscapement, "x", ""},
      {&def::kLegacyEscapement, "-1", "diagonal=true; "},
      // A box that is not whole reads as 0,0,0,0; one whose corners are
      // far apart writes its size saturated.
      {&def::kLegacyFrame, "1,2,3",
       "imageunittype=dpipixel; imagexbasetype=left; imageybasetype=top; "
       "imagebasexy=0, 0; usedeltax=true; usedeltay=true; deltaxy=0, 0; "
       "isotropic=false; "},
      {&def::kLegacyFrame, "-2147483648,0,2147483647,-5",
       "imageunittype=dpipixel; imagexbasetype=left; imageybasetype=top; "
       "imagebasexy=-2147483648, 0; usedeltax=true; usedeltay=true; "
       "deltaxy=2147483647, -5; isotropic=false; "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.key->name) + "=" + c.value);
    const def::LegacyReading reading = def::ReadLegacy(*c.key, c.value);
    std::string becomes;
    for (const auto& s : reading.settings)
      becomes += std::string(s.key->name) + "=" + s.written + "; ";
    EXPECT_EQ(c.becomes, becomes);
  }
  // The size itself is kept unsaturated for the model, as the box gives it.
  const def::LegacyReading far =
      def::ReadLegacy(def::kLegacyFrame, "-2147483648,0,2147483647,-5");
  ASSERT_EQ(8u, far.settings.size());
  EXPECT_EQ(int64_t{4294967295}, far.settings[6].n[0]);
  EXPECT_TRUE(far.negative);
}

}  // namespace
