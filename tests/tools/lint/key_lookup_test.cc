#include "tools/watermark/lint/definition_keys.h"

#include <string>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "support/ini_text.h"
#include "watermark/data/definition_names.h"
#include "watermark/data/wm_data.h"
#include "watermark/inifile/ini_file.h"

namespace {

namespace names = watermark::definition;

// The lint knows every key the component writes: a definition with a text
// and an image on every page, written back by the component, holds no key
// that the lint would call unknown.
TEST(DefinitionKeys, KnowsEveryKeyTheComponentWrites) {
  std::string text = "[version]\nnumber=2\n";
  for (const char* section : names::kViewSections) {
    text += std::string("[") + section +
            "]\nnumtext=1\nnumimage=1\ntext1=a\nimage2=logo.png\n";
  }
  watermark::IniFile in = testsupport::IniFromText(text);
  const kcore::SmartPtr<watermark::WMData> data(
      new watermark::WMData(&in, nullptr));
  watermark::IniFile out;
  ASSERT_TRUE(data->Write(out));

  const char* const kGlobalSections[] = {
      names::kVersionSection, names::kResolutionSection, names::kMarginSection,
      names::kFormatSection, names::kStyleSection};
  int written = 0;
  const auto check = [&](const char* section) {
    out.ForEachKey(section, [&](const std::string& key, const std::string&) {
      ++written;
      EXPECT_TRUE(wmtool::IsKnownKey(section, key)) << section << "/" << key;
    });
  };
  for (const char* section : kGlobalSections) check(section);
  for (const char* section : names::kViewSections) check(section);
  // 9 global keys; per page 2 counts, 16 text and 10 image keys.
  EXPECT_EQ(9 + names::kNumViewSections * (2 + 16 + 10), written);
}

}  // namespace
