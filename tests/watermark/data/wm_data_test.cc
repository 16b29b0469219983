/*
 * Tests the model as a whole: writing a fresh model, reading the global sections and their
 * defaults, the version rule for legacy keys, and margin scaling. It also covers the needs-saved
 * flag, writing one page with text replacements, and copying. ModelFrom builds a model from INI
 * text, and Written writes a model back to text, expecting Write to succeed.
 */
#include "watermark/data/wm_data.h"

#include <string>

#include "gtest/gtest.h"
#include "support/fake_setup_info.h"
#include "support/ini_text.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"
#include "watermark/inifile/ini_file.h"

namespace {

using testsupport::IniFromText;
using testsupport::WriteToText;
using watermark::WMData;

kcore::SmartPtr<WMData> ModelFrom(const std::string& text) {
  watermark::IniFile ini = IniFromText(text);
  return kcore::SmartPtr<WMData>(new WMData(&ini, nullptr));
}

std::string Written(WMData& data) {
  watermark::IniFile ini;
  EXPECT_TRUE(data.Write(ini));
  return WriteToText(ini);
}

TEST(WMDataWrite, AFreshModelGivesTheDocumentedFile) {
  kcore::SmartPtr<WMData> data(new WMData(nullptr, nullptr));
  // Every section is written, in sorted order: each page with both counts 0 and the globals with
  // their defaults, dpi 300, margins 0 and version 2.
  EXPECT_EQ(
      "[document]\nnumimage=0\nnumtext=0\n"
      "[drawing]\nnumimage=0\nnumtext=0\n"
      "[ecad]\nnumimage=0\nnumtext=0\n"
      "[format]\ndate=%B %d, %Y\ntime=%I:%M%p\n"
      "[image]\nnumimage=0\nnumtext=0\n"
      "[margin]\nbottom=0\nleft=0\nright=0\ntop=0\n"
      "[markup]\nnumimage=0\nnumtext=0\n"
      "[model]\nnumimage=0\nnumtext=0\n"
      "[resolution]\ndpi=300\n"
      "[style]\nwmprintfirst=false\n"
      "[version]\nnumber=2\n",
      Written(*data));
}

TEST(WMDataRead, GlobalKeysAndTheirDefaults) {
  struct Case {
    const char* name;
    std::string file;
    int resolution;
    int top, bottom, left, right;
    std::string date, time;
    bool print_first;
  };
  // "flag in capitals" shows that TRUE reads as false. "malformed numbers" shows that "high" falls
  // back to dpi 300 while "5mm" reads its leading 5. An empty date format stays empty instead of
  // taking the default.
  const Case kCases[] = {
      {"empty file", "", 300, 0, 0, 0, 0, "%B %d, %Y", "%I:%M%p", false},
      {"all keys",
       "[resolution]\ndpi=96\n[margin]\ntop=1\nbottom=2\nleft=3\nright=4\n"
       "[format]\ndate=%d/%m\ntime=%H\n[style]\nwmprintfirst=true\n",
       96, 1, 2, 3, 4, "%d/%m", "%H", true},
      {"empty date format", "[format]\ndate=\n", 300, 0, 0, 0, 0, "", "%I:%M%p",
       false},
      {"flag in capitals", "[style]\nwmprintfirst=TRUE\n", 300, 0, 0, 0, 0,
       "%B %d, %Y", "%I:%M%p", false},
      {"malformed numbers", "[resolution]\ndpi=high\n[margin]\ntop=5mm\n", 300,
       5, 0, 0, 0, "%B %d, %Y", "%I:%M%p", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kcore::SmartPtr<WMData> data = ModelFrom(c.file);
    const watermark::WMDataGlobal& g = data->GetGlobal();
    EXPECT_EQ(2, g.version);  // whatever the file said
    EXPECT_EQ(c.resolution, g.resolution);
    EXPECT_EQ(c.top, g.top_margin);
    EXPECT_EQ(c.bottom, g.bottom_margin);
    EXPECT_EQ(c.left, g.left_margin);
    EXPECT_EQ(c.right, g.right_margin);
    EXPECT_EQ(c.date, g.date_format);
    EXPECT_EQ(c.time, g.time_format);
    EXPECT_EQ(c.print_first, g.print_first);
    // Reading leaves the model not needing to be saved.
    EXPECT_FALSE(data->GetNeedsSaved());
    for (int t = 0; t < WMData::kNumViewTypes; ++t) {
      EXPECT_EQ(0u,
                data->GetPage(static_cast<WMData::EViewType>(t))
                    .GetNumPrimitives(watermark::WMDataPage::eAnyPrimitive));
    }
  }
}

TEST(WMDataRead, TheFileVersionDecidesOnLegacyKeysThenBecomes2) {
  const std::string page = "[drawing]\nnumtext=1\ntext1=A\nescapement1=900\n";
  struct Case {
    std::string version;
    bool legacy_read;
  };
  // A missing version or version 1 reads escapement1=900 as a diagonal text, while versions 2 and
  // 3 ignore it; every model reports version 2 after reading.
  const Case kCases[] = {{"", true},
                         {"[version]\nnumber=1\n", true},
                         {"[version]\nnumber=3\n", false},
                         {"[version]\nnumber=2\n", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    kcore::SmartPtr<WMData> data = ModelFrom(c.version + page);
    watermark::WMDataPage::iterator it;
    auto* text = static_cast<watermark::WMDataTextPrimitive*>(
        data->GetPage(WMData::eViewDrawing)
            .GetFirstPrimitive(it, watermark::WMDataPage::eTextPrimitive));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(c.legacy_read, text->IsDiagonal());
    EXPECT_EQ(2, data->GetGlobal().version);
  }
}

TEST(WMDataGlobal, MarginsScaleInSinglePrecision) {
  watermark::WMDataGlobal g;
  g.top_margin = 10;
  g.bottom_margin = 20;
  g.left_margin = 30;
  g.right_margin = 40;
  // Each margin is multiplied by the scale, giving the box (left, top, right, bottom): 30 x 2 =
  // 60, 10 x 2 = 20, 40 x 2 = 80 and 20 x 2 = 40.
  EXPECT_EQ(kgeom::DBox2D(60, 20, 80, 40), g.GetAbsMargins(2.0f));
  const float s = 96.0f / 300.0f;
  // With a scale of 96/300 the product is formed in float and only then widened, so the expected
  // value matches a single-precision multiplication only.
  EXPECT_EQ(static_cast<double>(30.0f * s), g.GetAbsMargins(s).p0.x);
}

TEST(WMDataGlobal, NeedsSavedFollowsAssignmentReadAndWrite) {
  kcore::SmartPtr<WMData> a(new WMData(nullptr, nullptr));
  kcore::SmartPtr<WMData> b(new WMData(nullptr, nullptr));
  EXPECT_FALSE(a->GetNeedsSaved());
  *a = *b;
  // Model assignment sets the flag. Write clears it, reading the globals clears it too, and
  // self-assignment of the globals does not set it.
  EXPECT_TRUE(a->GetNeedsSaved());
  watermark::IniFile ini;
  a->Write(ini);
  EXPECT_FALSE(a->GetNeedsSaved());
  a->SetNeedsSaved(true);
  a->GetGlobal().Read(ini);
  EXPECT_FALSE(a->GetNeedsSaved());
  a->GetGlobal() = a->GetGlobal();  // self-assignment: nothing changes
  EXPECT_FALSE(a->GetNeedsSaved());
}

TEST(WMDataWrite, WithReplacementsWritesOnlyTheOnePage) {
  kcore::SmartPtr<WMData> data = ModelFrom(
      "[image]\nnumtext=1\ntext1=img\n[drawing]\nnumtext=1\ntext1=drw\n");
  testsupport::FakeSetupInfo setup;
  setup.replaced_prefix = "~";
  watermark::IniFile ini;
  ini.SetValueAsString("junk", "k", "v");
  // The call clears what the file held, as the junk section is gone. Only the image page and the
  // global sections are written, with the fake's "~" prefix on the replaced text.
  data->WriteWithTextReplacements(ini, WMData::eViewImage, setup);
  const std::string out = WriteToText(ini);
  EXPECT_NE(std::string::npos, out.find("[image]\n"));
  EXPECT_NE(std::string::npos, out.find("text1=~img\n"));
  for (const char* absent :
       {"[drawing]", "[junk]", "[model]", "[document]", "[markup]", "[ecad]"}) {
    EXPECT_EQ(std::string::npos, out.find(absent)) << absent;
  }
  for (const char* present :
       {"[format]", "[margin]", "[resolution]", "[style]", "[version]"}) {
    EXPECT_NE(std::string::npos, out.find(present)) << present;
  }
}

TEST(WMDataCopy, CopiesCanBeShownAndAreIndependent) {
  kcore::SmartPtr<WMData> source = ModelFrom(
      "[model]\nnumtext=1\nnumimage=1\ntext1=A\nimage2=logo.png\n[margin]\ntop="
      "7\n");
  // Both the copy constructor and assignment are checked: each result needs saving, each of its
  // pages names it, and each primitive names its own page.
  kcore::SmartPtr<WMData> copy(new WMData(*source));
  kcore::SmartPtr<WMData> assigned(new WMData(nullptr, nullptr));
  *assigned = *source;
  for (WMData* d : {copy.Get(), assigned.Get()}) {
    EXPECT_EQ(7, d->GetGlobal().top_margin);
    EXPECT_TRUE(d->GetNeedsSaved());
    for (int t = 0; t < WMData::kNumViewTypes; ++t) {
      watermark::WMDataPage& page =
          d->GetPage(static_cast<WMData::EViewType>(t));
      EXPECT_EQ(d, page.GetWMData());  // each page names its own model
      watermark::WMDataPage::iterator it;
      for (auto* p =
               page.GetFirstPrimitive(it, watermark::WMDataPage::eAnyPrimitive);
           p != nullptr; p = page.GetNextPrimitive(
                             it, watermark::WMDataPage::eAnyPrimitive)) {
        EXPECT_EQ(&page, p->GetPage());  // and each primitive its page
      }
    }
    EXPECT_EQ(2u, d->GetPage(WMData::eViewModel)
                      .GetNumPrimitives(watermark::WMDataPage::eAnyPrimitive));
  }
  // Resetting the source empties it and sets its top margin back to 0, while the copy keeps its
  // two primitives.
  source->Reset();
  EXPECT_EQ(2u, copy->GetPage(WMData::eViewModel)
                    .GetNumPrimitives(watermark::WMDataPage::eAnyPrimitive));
  EXPECT_EQ(0, source->GetGlobal().top_margin);
}

}  // namespace
