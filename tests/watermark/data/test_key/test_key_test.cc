// Built with the key table's test-only row (WATERMARK_TEST_KEY): a text key
// "shade", an integer read only on the drawing and model pages and written
// only when it is not 0. Nothing but that row tells the model, the lint and
// the guide's key reference about it.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "support/ini_text.h"
#include "tools/watermark/lint/key_reference.h"
#include "tools/watermark/lint/lint.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"
#include "watermark/inifile/ini_file.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The definition read into a model and written back.
std::string ReadAndWrite(const std::string& definition) {
  watermark::IniFile in = testsupport::IniFromText(definition);
  const kcore::SmartPtr<watermark::WMData> data(
      new watermark::WMData(&in, nullptr));
  watermark::IniFile out;
  EXPECT_TRUE(data->Write(out));
  return testsupport::WriteToText(out);
}

TEST(TestKey, IsARowOfTheTable) {
  const watermark::definition::Key* key =
      watermark::definition::FindPrimitiveKey("shade");
  ASSERT_NE(nullptr, key);
  EXPECT_EQ(watermark::definition::KeyPlace::kText, key->place);
}

TEST(TestKey, ReadAndWrittenOnItsPages) {
  struct Case {
    const char* definition;
    const char* written;  // the shade line written back, or ""
  };
  const Case kCases[] = {
      {"[drawing]\nnumtext=1\ntext1=A\nshade1=30\n", "shade1=30\n"},
      // Read as an integer: what follows the number goes.
      {"[model]\nnumtext=1\ntext1=A\nshade1=25%\n", "shade1=25\n"},
      // The default is not written, nor is a value that reads as it.
      {"[drawing]\nnumtext=1\ntext1=A\n", ""},
      {"[drawing]\nnumtext=1\ntext1=A\nshade1=none\n", ""},
      // Pages that do not read it drop it.
      {"[image]\nnumtext=1\ntext1=A\nshade1=30\n", ""},
      // Renumbered with its primitive.
      {"[drawing]\nnumtext=2\ntext2=B\nshade2=40\n", "shade1=40\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.definition);
    const std::string written = ReadAndWrite(c.definition);
    if (c.written[0] != '\0') {
      EXPECT_THAT(written, HasSubstr(c.written));
    } else {
      EXPECT_THAT(written, Not(HasSubstr("shade")));
    }
  }
}

TEST(TestKey, CopiedAndResetWithItsPrimitive) {
  watermark::IniFile in =
      testsupport::IniFromText("[drawing]\nnumtext=1\ntext1=A\nshade1=30\n");
  const kcore::SmartPtr<watermark::WMData> data(
      new watermark::WMData(&in, nullptr));
  const kcore::SmartPtr<watermark::WMData> copy(new watermark::WMData(*data));
  watermark::IniFile out;
  copy->Write(out);
  EXPECT_THAT(testsupport::WriteToText(out), HasSubstr("shade1=30\n"));

  watermark::WMDataPage::iterator it;
  watermark::WMDataPrimitive* text =
      copy->GetPage(watermark::WMData::eViewDrawing)
          .GetFirstPrimitive(it, watermark::WMDataPage::eTextPrimitive);
  ASSERT_NE(nullptr, text);
  text->Reset();
  out.Reset();
  copy->Write(out);
  EXPECT_THAT(testsupport::WriteToText(out), Not(HasSubstr("shade")));
}

TEST(TestKey, TheLintKnowsIt) {
  const auto messages = [](const std::string& definition) {
    std::vector<std::string> out;
    for (const wmtool::LintFinding& f :
         wmtool::LintDefinition(definition, wmtool::LintOptions())) {
      out.push_back(f.message);
    }
    return out;
  };
  EXPECT_THAT(messages("[drawing]\nnumtext=1\ntext1=A\nshade1=30\n"),
              ::testing::IsEmpty());
  EXPECT_THAT(
      messages("[drawing]\nnumtext=1\ntext1=A\nshade1=dark\n"),
      ::testing::ElementsAre(
          "\"dark\" is not a number for shade1; the component reads 0"));
  EXPECT_THAT(messages("[drawing]\nnumtext=1\ntext1=A\nShade1=3\n"),
              ::testing::ElementsAre("key \"Shade1\" means nothing in section "
                                     "\"drawing\" (did you mean \"shade1\"?)"));
  EXPECT_THAT(messages("[image]\nnumtext=1\ntext1=A\nshade1=3\n"),
              ::testing::ElementsAre(
                  "shade1 is not read: the [image] page has no shade key"));
}

TEST(TestKey, TheKeyReferenceShowsIt) {
  EXPECT_THAT(
      wmtool::MakeKeyReference(wmtool::KeyReference::kText),
      HasSubstr("| `shadeN` | integer, percent | 0 | How much darker the text "
                "is drawn. Read only in `[drawing]` and `[model]`. |\n"));
}

}  // namespace
