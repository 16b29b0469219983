/*
 * Tests how a page finds its primitives in a section, writes them back, iterates them by kind,
 * reorders and destroys them, and copies them. Reading walks indices from 1 up to numtext +
 * numimage and checks text, then image, at each index; writing renumbers from 1 in page order.
 * ReadPage reads a [drawing] section and returns DescribePage's list, with "T:" for a text and
 * "I:" for an image primitive.
 */
#include "watermark/data/wm_data_page.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/ini_text.h"
#include "support/model_text.h"
#include "support/trace_capture.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_text_primitive.h"
#include "watermark/inifile/ini_file.h"

namespace {

using testsupport::IniFromText;
using watermark::WMData;
using watermark::WMDataPage;
using watermark::WMDataPrimitive;

std::vector<std::string> ReadPage(const std::string& section_body) {
  watermark::IniFile ini = IniFromText("[drawing]\n" + section_body);
  watermark::WMDataGlobal global;
  WMDataPage page;
  EXPECT_TRUE(page.Read(ini, WMData::eViewDrawing, global));
  return testsupport::DescribePage(page);
}

TEST(WMDataPageRead, IndexDiscovery) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> want;
  };
  // The sum of the counts bounds the indices tried. "beyond the total" drops image3 because the
  // total is 2. "counts bound, not count" reads image2 with no numimage, because index 2 is within
  // the total of 3. Indices are ordered as numbers, so 10 comes after 2.
  const Case kCases[] = {
      {"shared index: text first",
       "numtext=1\nnumimage=1\ntext1=A\nimage1=logo\n",
       {"T:A", "I:logo"}},
      {"beyond the total",
       "numtext=1\nnumimage=1\ntext1=A\nimage3=logo\n",
       {"T:A"}},
      {"gap", "numtext=2\ntext2=B\n", {"T:B"}},
      {"counts bound, not count",
       "numtext=3\nimage2=x\ntext3=C\ntext1=A\n",
       {"T:A", "I:x", "T:C"}},
      {"numeric, not byte order",
       "numtext=11\ntext10=J\ntext2=B\ntext1=A\n",
       {"T:A", "T:B", "T:J"}},
      {"zero counts", "numtext=0\ntext1=A\n", {}},
      {"negative count", "numtext=-1\nnumimage=1\nimage1=x\n", {}},
      {"empty text is no primitive", "numtext=2\ntext1=\ntext2=B\n", {"T:B"}},
      {"leading zero is not the index",
       "numtext=2\ntext01=A\ntext2=B\n",
       {"T:B"}},
      {"malformed counts are 0", "numtext=many\ntext1=A\n", {}},
      {"huge count",
       "numtext=2147483647\ntext1=A\ntext2147483647=Z\nimage5=i\n",
       {"T:A", "I:i", "T:Z"}},
      {"sum beyond int range",
       "numtext=2147483647\nnumimage=2147483647\ntext9=A\n",
       {"T:A"}},
      {"negative sum of huge",
       "numtext=-2147483648\nnumimage=2147483647\ntext1=A\n",
       {}},
  };
  // numtext=2147483647 reaches text2147483647 after image5. Two INT_MAX counts still find text9,
  // and -2147483648 + 2147483647 = -1 finds nothing. Malformed counts read as 0, and an empty text
  // or an index with a leading zero gives no primitive.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, ReadPage(c.body));
  }
}

TEST(WMDataPageWrite, RenumbersFromOneInPageOrder) {
  watermark::IniFile in = IniFromText(
      "[drawing]\nnumtext=2\nnumimage=1\ntext1=A\nimage1=logo\ntext5=E\n");
  watermark::WMDataGlobal global;
  WMDataPage page;
  ASSERT_TRUE(page.Read(in, WMData::eViewDrawing, global));
  // text5 lies beyond the total of 3 and is not read.
  watermark::IniFile out;
  ASSERT_TRUE(page.Write(out, WMData::eViewDrawing, global, nullptr));
  EXPECT_EQ("1", out.GetValueAsString("drawing", "numtext", ""));
  EXPECT_EQ("1", out.GetValueAsString("drawing", "numimage", ""));
  EXPECT_EQ("A", out.GetValueAsString("drawing", "text1", ""));
  // The image shares the index sequence with the text, so after text1 it becomes image2 and no
  // image1 is written.
  EXPECT_EQ("logo", out.GetValueAsString("drawing", "image2", ""));
  EXPECT_EQ("<none>", out.GetValueAsString("drawing", "image1", "<none>"));

  WMDataPage empty;
  watermark::IniFile out2;
  // An empty page still writes both counts, as 0.
  empty.Write(out2, WMData::eViewImage, global, nullptr);
  EXPECT_EQ("0", out2.GetValueAsString("image", "numtext", ""));
  EXPECT_EQ("0", out2.GetValueAsString("image", "numimage", ""));
}

TEST(WMDataPageIteration, ByKind) {
  watermark::IniFile ini = IniFromText(
      "[drawing]\nnumtext=2\nnumimage=1\ntext1=A\nimage2=i\ntext3=C\n");
  watermark::WMDataGlobal global;
  WMDataPage page;
  page.Read(ini, WMData::eViewDrawing, global);
  EXPECT_EQ(3u, page.GetNumPrimitives(WMDataPage::eAnyPrimitive));
  EXPECT_EQ(2u, page.GetNumPrimitives(WMDataPage::eTextPrimitive));
  EXPECT_EQ(1u, page.GetNumPrimitives(WMDataPage::eImagePrimitive));
  WMDataPage::iterator it;
  WMDataPrimitive* image =
      page.GetFirstPrimitive(it, WMDataPage::eImagePrimitive);
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(WMDataPage::eImagePrimitive, image->GetType());
  // GetNextPrimitive continues from the iterator's position with whatever kind it is given; asking
  // for any kind after the image yields the text at index 3, and then null at the end.
  WMDataPrimitive* after = page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive);
  ASSERT_NE(nullptr, after);
  EXPECT_EQ("C",
            static_cast<watermark::WMDataTextPrimitive*>(after)->GetText());
  EXPECT_EQ(nullptr, page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive));

  const WMDataPage& const_page = page;
  // The const overload takes a const_iterator and finds the same first text.
  WMDataPage::const_iterator cit;
  EXPECT_EQ(
      WMDataPage::eTextPrimitive,
      const_page.GetFirstPrimitive(cit, WMDataPage::eTextPrimitive)->GetType());
}

TEST(WMDataPageOrder, MoveToFrontAndBackTraceWhatIsNotThere) {
  watermark::IniFile ini =
      IniFromText("[drawing]\nnumtext=3\ntext1=A\ntext2=B\ntext3=C\n");
  watermark::WMDataGlobal global;
  WMDataPage page;
  WMDataPage other;
  page.Read(ini, WMData::eViewDrawing, global);
  other.Read(ini, WMData::eViewDrawing, global);
  WMDataPage::iterator it;
  WMDataPrimitive* a = page.GetFirstPrimitive(it, WMDataPage::eAnyPrimitive);
  page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive);
  WMDataPrimitive* c = page.GetNextPrimitive(it, WMDataPage::eAnyPrimitive);

  // MoveToFront and MoveToBack move only the given primitive; the others keep their relative
  // order.
  page.MoveToFront(c);
  EXPECT_EQ((std::vector<std::string>{"T:C", "T:A", "T:B"}),
            testsupport::DescribePage(page));
  page.MoveToBack(a);
  EXPECT_EQ((std::vector<std::string>{"T:C", "T:B", "T:A"}),
            testsupport::DescribePage(page));

  // A primitive of another page is not in this list. Both moves leave the page unchanged and each
  // traces one message with module "watermark" and category "WMData". DestroyPrimitive leaves both
  // pages unchanged and traces nothing, hence exactly two records.
  testsupport::TraceCapture traces;
  WMDataPrimitive* foreign =
      other.GetFirstPrimitive(it, WMDataPage::eAnyPrimitive);
  page.MoveToFront(foreign);
  page.MoveToBack(foreign);
  page.DestroyPrimitive(foreign);  // silently nothing
  EXPECT_EQ((std::vector<std::string>{"T:C", "T:B", "T:A"}),
            testsupport::DescribePage(page));
  EXPECT_EQ(3u, other.GetNumPrimitives(WMDataPage::eAnyPrimitive));
  const auto records = traces.Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("WMDataPage::MoveToFront: unable to find prim in list\n",
            records[0].message);
  EXPECT_EQ("WMDataPage::MoveToBack: unable to find prim in list\n",
            records[1].message);
  EXPECT_EQ("watermark", records[0].module);
  EXPECT_EQ("WMData", records[0].category);
  EXPECT_EQ(2, records[0].type);

  // Destroying a primitive of this page removes it from the list.
  page.DestroyPrimitive(c);
  EXPECT_EQ((std::vector<std::string>{"T:B", "T:A"}),
            testsupport::DescribePage(page));
}

TEST(WMDataPageCopy, CopiedPrimitivesNameTheirPage) {
  watermark::IniFile ini =
      IniFromText("[drawing]\nnumtext=1\nnumimage=1\ntext1=A\nimage2=i\n");
  watermark::WMDataGlobal global;
  kcore::SmartPtr<WMData> root(new WMData(nullptr, nullptr));
  WMDataPage& source = root->GetPage(WMData::eViewDrawing);
  source.Read(ini, WMData::eViewDrawing, global);

  WMDataPage copy(source);  // a page of no model takes the source's
  EXPECT_EQ(root.Get(), copy.GetWMData());
  EXPECT_EQ((std::vector<std::string>{"T:A", "I:i"}),
            testsupport::DescribePage(copy));
  WMDataPage::iterator it;
  for (auto* p = copy.GetFirstPrimitive(it, WMDataPage::eAnyPrimitive);
       p != nullptr; p = copy.GetNextPrimitive(it, WMDataPage::eAnyPrimitive)) {
    // Each copied primitive names the copy as its page, not the source.
    EXPECT_EQ(&copy, p->GetPage());
  }
  // A page of a model stays in its model.
  kcore::SmartPtr<WMData> other(new WMData(nullptr, nullptr));
  // Assigning into a page that belongs to a model keeps that model rather than taking the
  // source's.
  other->GetPage(WMData::eViewImage) = source;
  EXPECT_EQ(other.Get(), other->GetPage(WMData::eViewImage).GetWMData());
  // Self-assignment leaves both primitives in place.
  copy = copy;
  EXPECT_EQ(2u, copy.GetNumPrimitives(WMDataPage::eAnyPrimitive));
}

}  // namespace
