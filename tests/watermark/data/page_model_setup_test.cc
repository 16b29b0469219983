/*
 * Tests WMDataPage::SetupModels, which keeps a ModelContainer holding one model per primitive in
 * page order. The fixture reads a "[drawing]" INI body into the page. LoadAllImages hands every
 * image primitive a 2 x 2 bitmap so images count as loaded, and SetUpModels then fills the shared
 * container. Calling setup again shows which models are reused. Cases cover reuse, replacement
 * from the first model of the wrong kind, emptying, a still-loading image and the loader's draw
 * limits.
 */
#include <vector>

#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kestk/host.h"
#include "kestk/image.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "support/fake_setup_info.h"
#include "support/ini_text.h"
#include "support/trace_capture.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace {

using watermark::WMData;
using watermark::WMDataPage;

// Walks the container's linked list from its first model, so the vector holds models in drawing
// order. Pointers are compared to tell reuse from replacement.
std::vector<kestmu::ModelBase*> Models(const kestmu::ModelContainer& c) {
  std::vector<kestmu::ModelBase*> out;
  for (kestmu::ModelBase* m = c.GetFirstModel(); m != nullptr;
       m = m->GetNextModel()) {
    out.push_back(m);
  }
  return out;
}

bool IsText(kestmu::ModelBase* m) {
  return dynamic_cast<kestmu::ModelText2D*>(m) != nullptr;
}

void LoadAllImages(WMDataPage& page) {
  WMDataPage::iterator it;
  for (auto* p = page.GetFirstPrimitive(it, WMDataPage::eImagePrimitive);
       p != nullptr;
       p = page.GetNextPrimitive(it, WMDataPage::eImagePrimitive)) {
    kcore::SmartPtr<kestimg::Image> data(new kestimg::Image());
    data->AddFrame()->AllocDirect(2, 2, 24);
    kcore::SmartPtr<kestk::Image> image(new kestk::Image());
    image->SetImageData(data);
    // The cast holds because the iterator is asked only for image primitives.
    static_cast<watermark::WMDataImagePrimitive*>(p)->OnImageLoaded(image);
  }
}

class PageModels : public ::testing::Test {
 protected:
  void Read(const std::string& body) {
    // The section header is prefixed so that the bodies need to list only keys.
    watermark::IniFile ini = testsupport::IniFromText("[drawing]\n" + body);
    page_.Read(ini, WMData::eViewDrawing, global_);
  }
  bool SetUpModels() { return page_.SetupModels(info_, global_, *container_); }

  watermark::WMDataGlobal global_;
  WMDataPage page_;
  testsupport::FakeSetupInfo info_;
  kcore::SmartPtr<kestmu::ModelContainer> container_{
      new kestmu::ModelContainer()};
};

TEST_F(PageModels, UnchangedPrimitivesKeepTheirModels) {
  // Keys are numbered across both kinds, so text1, image2, text3 give the order text, image, text.
  Read("numtext=2\nnumimage=1\ntext1=A\nimage2=i.png\ntext3=C\n");
  LoadAllImages(page_);
  EXPECT_TRUE(SetUpModels());
  const std::vector<kestmu::ModelBase*> first = Models(*container_);
  ASSERT_EQ(3u, first.size());
  EXPECT_TRUE(IsText(first[0]));
  EXPECT_FALSE(IsText(first[1]));
  EXPECT_TRUE(IsText(first[2]));
  EXPECT_TRUE(SetUpModels());
  // Getting the same pointers in the same order shows that a second setup with nothing changed
  // keeps every model.
  EXPECT_EQ(first, Models(*container_));
}

TEST_F(PageModels, ModelsOfTheWrongKindAreReplacedFromThereOn) {
  container_->AddTail(new kestmu::ModelText2D());
  container_->AddTail(new kestmu::ModelImage());
  // The page wants image then text, while the container holds text then image. The mismatch at the
  // first slot replaces both models, and the count stays 2.
  Read("numtext=1\nnumimage=1\nimage1=i.png\ntext2=B\n");
  LoadAllImages(page_);
  const std::vector<kestmu::ModelBase*> old = Models(*container_);
  EXPECT_TRUE(SetUpModels());
  const std::vector<kestmu::ModelBase*> now = Models(*container_);
  ASSERT_EQ(2u, now.size());
  EXPECT_FALSE(IsText(now[0]));
  EXPECT_TRUE(IsText(now[1]));
  EXPECT_EQ(2u, container_->GetNumModels());

  // Moving the text first keeps nothing from the first mismatch on.
  WMDataPage::iterator it;
  // With the text moved first, the image model at slot 0 no longer matches, so replacement starts
  // there again.
  page_.MoveToFront(page_.GetFirstPrimitive(it, WMDataPage::eTextPrimitive));
  EXPECT_TRUE(SetUpModels());
  const std::vector<kestmu::ModelBase*> reordered = Models(*container_);
  ASSERT_EQ(2u, reordered.size());
  EXPECT_TRUE(IsText(reordered[0]));
  EXPECT_FALSE(IsText(reordered[1]));
}

TEST_F(PageModels, EmptyPageEmptiesTheContainer) {
  container_->AddTail(new kestmu::ModelText2D());
  // A page with no primitives still reports success and removes the stale model.
  EXPECT_TRUE(SetUpModels());
  EXPECT_EQ(0u, container_->GetNumModels());
}

TEST_F(PageModels, ALoadingImageFailsButTheRestIsSetUp) {
  Read("numtext=1\nnumimage=1\nimage1=i.png\ntext2=B\n");
  // No image is loaded here. Setup reports false, yet the text after the image gets its model, and
  // the image model is created without an image.
  EXPECT_FALSE(SetUpModels());
  const std::vector<kestmu::ModelBase*> models = Models(*container_);
  ASSERT_EQ(2u, models.size());
  EXPECT_EQ("B", static_cast<kestmu::ModelText2D*>(models[1])->GetText());
  EXPECT_FALSE(static_cast<kestmu::ModelImage*>(models[0])->GetImage());
}

// One draw lays out the first marks of the page within the loader's limits
// of a draw; the rest get no model, and the first draw that leaves some out
// says so, once.
TEST(PageModelsWithinLimits, OnlyTheFirstMarksWithinTheLimitsAreDrawn) {
  kestloader::LoaderOptions options;
  options.max_draw_marks = 3;
  options.max_draw_text_bytes = 10;
  kestk::Host host(options);
  struct Case {
    const char* body;
    size_t drawn;
  };
  // Marks and text bytes are counted in page order, and counting stops at the first mark over a
  // limit. Eleven bytes in text1 leave nothing drawn even though text2 would fit, and of five
  // single-letter texts only three are drawn.
  const Case kCases[] = {
      {"numtext=3\ntext1=A\ntext2=B\ntext3=C\n", 3},
      {"numtext=5\ntext1=A\ntext2=B\ntext3=C\ntext4=D\ntext5=E\n", 3},
      // 4 + 4 + 2 bytes fit 10; 4 + 4 + 3 do not.
      {"numtext=3\ntext1=AAAA\ntext2=BBBB\ntext3=CC\n", 3},
      {"numtext=3\ntext1=AAAA\ntext2=BBBB\ntext3=CCC\n", 2},
      {"numtext=2\ntext1=AAAAAAAAAAA\ntext2=B\n", 0},
      // A picture is a mark without text.
      {"numtext=2\nnumimage=2\nimage1=i.png\ntext2=AAAAAAAAAA\nimage3=i.png\n"
       "text4=B\n",
       3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    watermark::WMDataGlobal global;
    WMDataPage page;
    watermark::IniFile ini =
        testsupport::IniFromText(std::string("[drawing]\n") + c.body);
    page.Read(ini, WMData::eViewDrawing, global);
    LoadAllImages(page);
    testsupport::FakeSetupInfo info;
    kcore::SmartPtr<kestmu::ModelContainer> container(
        new kestmu::ModelContainer());
    // TraceCapture gathers trace messages for its whole lifetime, which covers both setups below.
    testsupport::TraceCapture traces;
    EXPECT_TRUE(page.SetupModels(info, global, *container));
    EXPECT_EQ(c.drawn, Models(*container).size());
    // The second draw must give the same count and must not repeat the message.
    EXPECT_TRUE(page.SetupModels(info, global, *container));
    EXPECT_EQ(c.drawn, Models(*container).size());
    size_t told = 0;
    for (const std::string& m : traces.Messages()) {
      if (m.find("max_draw_marks") != std::string::npos) ++told;
    }
    // For example, 3 of 5 drawn expects one message, while 3 of 3 drawn expects none.
    EXPECT_EQ(
        c.drawn < page.GetNumPrimitives(WMDataPage::eAnyPrimitive) ? 1u : 0u,
        told);
  }
}

}  // namespace
