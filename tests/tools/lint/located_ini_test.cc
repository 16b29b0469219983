/*
 * Checks that the lint's own reader agrees with the watermark component on every definition in one
 * shared table. The component's IniFile, once written back to text, must equal what WriteLocated
 * rebuilds from ReadLocatedIni. For each view type, the primitives that WMDataPage::Read finds
 * must match FindPrimitives on that type's section name. A third test pins the bookkeeping the
 * lint adds: line count, header lines and the lines of their previous headers, text after a
 * closing bracket, and skipped lines with their kind.
 */
#include "tools/watermark/lint/located_ini.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/ini_text.h"
#include "support/model_text.h"
#include "tools/lint/located_text.h"
#include "tools/watermark/lint/primitive_index.h"
#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"
#include "watermark/inifile/ini_file.h"

namespace {

using watermark::WMData;
using watermark::WMDataPage;

// A page as "T:text" and "I:image" in page order.
std::vector<std::string> ComponentPage(const std::string& bytes,
                                       WMData::EViewType type) {
  // A fresh default global is built on every call, so nothing read for one definition or view type
  // carries into the next.
  watermark::IniFile ini = testsupport::IniFromText(bytes);
  watermark::WMDataGlobal global;
  WMDataPage page;
  page.Read(ini, type, global);
  return testsupport::DescribePage(page);
}

std::vector<std::string> LintPage(const std::string& bytes,
                                  const std::string& section) {
  // The default with_texts is true, so texts are compared by value as well as by position.
  return linttest::DescribeLintPage(wmtool::ReadLocatedIni(bytes), section);
}

// Definitions that try the reader's rules: quotes, first '=', unclosed and
// repeated headers, repeated keys, line ends, and index discovery.
const char* const kDefinitions[] = {
    "",
    "top=5\n[margin]\ntop = 5\n\"left\"=\"7\"\nright=\"8\nbottom=9\"\n",
    "[a]\nk=1\n[b]\n[a\nk=2\n[a]x\nj=3\n[]\n=\n\"\"=\"\"\n\"=\"\n",
    "[s]\na=b=c\nk=1\r\nk=2\rk=3\n\r\n[t]\r[s]\nz=0",
    "[drawing]\nnumtext=1\nnumimage=1\ntext1=A\nimage1=logo\nimage3=x\n",
    "[drawing]\nnumtext=2\ntext2=B\ntext01=C\ntext0=D\nimage2=E\n"
    "[drawing]\nnumtext=3\nnumimage=-1\ntext3=F\ntext2=\nimage1=G\n",
    "[image]\nnumtext=2147483647\nnumimage=2147483647\n"
    "image2147483647=H\ntext10=I\nimage9=J\ntext2147483648=K\n",
    "[model]\nnumtext= 2x\nnumimage=\ntext1=\"L\"\ntext2=M\n",
};

TEST(ReadLocatedIni, KeepsWhatTheComponentKeeps) {
  for (const char* definition : kDefinitions) {
    SCOPED_TRACE(definition);
    // Both sides are reduced to written text, which keeps only the last value of each key in store
    // order, rather than being compared field by field.
    watermark::IniFile ini = testsupport::IniFromText(definition);
    EXPECT_EQ(testsupport::WriteToText(ini),
              linttest::WriteLocated(wmtool::ReadLocatedIni(definition)));
  }
}

TEST(FindPrimitives, FindsWhatTheComponentReads) {
  for (const char* definition : kDefinitions) {
    SCOPED_TRACE(definition);
    // Covers the values 0 to kNumViewTypes - 1, each paired with its own section name.
    for (int t = 0; t < WMData::kNumViewTypes; ++t) {
      const auto type = static_cast<WMData::EViewType>(t);
      EXPECT_EQ(ComponentPage(definition, type),
                LintPage(definition, WMData::GetSectionName(type)));
    }
  }
}

TEST(ReadLocatedIni, RemembersLinesAndWhatWasDropped) {
  const wmtool::LocatedIni ini = wmtool::ReadLocatedIni(
      "x\n[m]\nk=1\n[m\nk=\"2\"\n; note\n[m] tail\nk=3\n");
  EXPECT_EQ(8, ini.line_count);
  ASSERT_EQ(2u, ini.headers.size());
  EXPECT_EQ(2, ini.headers[0].line);
  EXPECT_EQ(0, ini.headers[0].previous_line);
  EXPECT_EQ(7, ini.headers[1].line);
  EXPECT_EQ(2, ini.headers[1].previous_line);
  EXPECT_EQ(" tail", ini.headers[1].after_bracket);
  ASSERT_EQ(3u, ini.skipped.size());
  EXPECT_EQ(wmtool::SkippedLine::kOutsideSection, ini.skipped[0].kind);
  EXPECT_EQ(wmtool::SkippedLine::kUnclosedHeader, ini.skipped[1].kind);
  EXPECT_EQ("m", ini.skipped[1].section);
  EXPECT_EQ(wmtool::SkippedLine::kNoEquals, ini.skipped[2].kind);
  EXPECT_EQ(6, ini.skipped[2].line);
  // Only the keys under the last header survive.
  const wmtool::LocatedSection* m = ini.FindSection("m");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(1u, m->keys.count("k"));
  ASSERT_EQ(1u, m->keys.at("k").size());
  EXPECT_EQ(8, m->keys.at("k").back().line);
}

}  // namespace
