#include "tools/watermark/lint/key_lookup.h"

#include <string>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "support/ini_text.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/wm_data.h"
#include "watermark/inifile/ini_file.h"

namespace {

namespace def = watermark::definition;

// The lint knows every key the component writes: a definition with a text
// and an image on every page, written back by the component, holds no key
// that the lint would call unknown.
TEST(KeyLookup, KnowsEveryKeyTheComponentWrites) {
  std::string text = "[version]\nnumber=2\n";
  for (const def::Section* section : def::kViewSections) {
    text += std::string("[") + section->name +
            "]\nnumtext=1\nnumimage=1\ntext1=a\nimage2=logo.png\n";
  }
  watermark::IniFile in = testsupport::IniFromText(text);
  const kcore::SmartPtr<watermark::WMData> data(
      new watermark::WMData(&in, nullptr));
  watermark::IniFile out;
  ASSERT_TRUE(data->Write(out));

  int written = 0;
  const auto check = [&](const char* section) {
    out.ForEachKey(section, [&](const std::string& key, const std::string&) {
      ++written;
      EXPECT_TRUE(wmtool::IsKnownKey(section, key)) << section << "/" << key;
    });
  };
  for (const def::Section* section : def::kGlobalSections) check(section->name);
  for (const def::Section* section : def::kViewSections) check(section->name);
  // 9 global keys; per page 2 counts, 16 text and 10 image keys.
  EXPECT_EQ(9 + def::kNumViewSections * (2 + 16 + 10), written);
}

TEST(KeyLookup, FindsKeysAndWhatWasMeant) {
  struct Case {
    const char* section;
    const char* key;
    bool known;
    const char* meant;  // a known key suggests itself
  };
  const Case kCases[] = {
      {"margin", "top", true, "top"},
      {"margin", "Top", false, "top"},
      {"margin", "numtext", false, ""},
      {"drawing", "numtext", true, "numtext"},
      {"drawing", "NumText", false, "numtext"},
      {"drawing", "angle12", true, "angle12"},
      {"drawing", "Angle12", false, "angle12"},
      {"drawing", "angle", false, ""},
      {"drawing", "angle0", false, ""},
      {"drawing", "angle012", false, ""},
      {"drawing", "pos3", true, "pos3"},
      {"drawing", "top", false, ""},
      {"Drawing", "numtext", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(c.known, wmtool::IsKnownKey(c.section, c.key));
    EXPECT_EQ(c.meant, wmtool::SuggestKey(c.section, c.key));
  }
  EXPECT_EQ("margin", wmtool::GlobalSectionOfKey("top"));
  EXPECT_EQ("", wmtool::GlobalSectionOfKey("angle1"));
  EXPECT_EQ("style", wmtool::SuggestSection(" Style"));
  EXPECT_EQ("", wmtool::SuggestSection("styles"));
}

}  // namespace
