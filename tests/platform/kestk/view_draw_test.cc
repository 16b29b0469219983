// Drawing views: the page, the scene's content and the markups by plane,
// screen and paper, the modes markups are asked for, picking, and the
// files a view is rendered to. Checked by sampled pixels.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "attrs/text_attr.h"
#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestimg/image.h"
#include "kestk/document_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/host.h"
#include "kestk/image.h"
#include "kestk/image_scene.h"
#include "kestk/image_view.h"
#include "kestk/markup.h"
#include "kestk/view_render.h"
#include "kestk/world.h"
#include "kestmu/markup_data.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "support/temp_dir.h"

namespace {

using kcore::SmartPtr;
using kestk::RenderMedium;

// The rendered page's size in pixels. Tests convert model positions to device pixels against these
// values, with device y = kHeight - model y.
constexpr unsigned kWidth = 200;
constexpr unsigned kHeight = 100;
const char kBlock[] = "\xE2\x96\x88";  // U+2588 FULL BLOCK

// Plain ints rather than bytes, so Pixel can return -1 for a pixel that cannot be read.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

// A picture of one colour.
SmartPtr<kestimg::Image> Solid(unsigned width, unsigned height, Rgb c) {
  SmartPtr<kestimg::Image> image(new kestimg::Image());
  SmartPtr<kestimg::Frame> frame = image->AddFrame();
  // 24 bits per pixel gives three bytes per pixel, stored R, G, B in that order, which is the
  // order the loop below writes.
  EXPECT_TRUE(frame->AllocDirect(width, height, 24));
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = frame->GetRow(y);
    for (unsigned x = 0; x < width; ++x) {
      row[3 * x] = static_cast<unsigned char>(c.r);
      row[3 * x + 1] = static_cast<unsigned char>(c.g);
      row[3 * x + 2] = static_cast<unsigned char>(c.b);
    }
  }
  return image;
}

// Markup content that records the modes it is asked for and, like the
// watermark's, hands the highlight mode on as a screen draw.
class RecordingContent : public kestmu::MarkupData {
 public:
  // One entry per GetPrimitives call, in call order. The tests compare the whole sequence.
  std::vector<int> modes;

  void GetPrimitives(kestmu::Primitives& primitives,
                     const kgeom::Pipeline& pipeline,
                     kestcontext::Context2D* context, int mode) override {
    // The mode is recorded before it is remapped, so the log shows what the view asked for, not
    // what the base class received.
    modes.push_back(mode);
    kestmu::MarkupData::GetPrimitives(
        primitives, pipeline, context,
        mode == kestmu::kModeHighlight ? kestmu::kModeScreen : mode);
  }

 protected:
  ~RecordingContent() override = default;
};

// IgnorePickFilter is a plain field, so a picking test can let one markup through a scene-only
// filter.
class TestMarkup : public kestk::Markup {
 public:
  bool ignore_pick_filter = false;
  bool IgnorePickFilter() const override { return ignore_pick_filter; }

 protected:
  ~TestMarkup() override = default;
};

// A markup showing a 48-point red block centred at model (x, y): y runs
// upwards from the bottom of the page.
SmartPtr<TestMarkup> BlockMarkup(
    double x, double y, SmartPtr<RecordingContent>* content_out = nullptr) {
  SmartPtr<attrs::TextAttr> font(new attrs::TextAttr());
  font->SetFontName("Arial");
  font->SetSizeInPoints(48);
  font->SetColor(kgeom::Color(1, 0, 0, 1));
  auto* text = new kestmu::ModelText2D();
  text->SetText(kBlock);
  text->SetFont(font);
  text->GetLocation().SetPos(kgeom::DPoint3D(x, y, 0));
  SmartPtr<kestmu::ModelContainer> models(new kestmu::ModelContainer());
  models->AddTail(text);
  SmartPtr<RecordingContent> content(new RecordingContent());
  content->SetModelBase(models.Get());
  SmartPtr<TestMarkup> markup(new TestMarkup());
  // kAllPages keeps the markup drawn whatever the view's current page is. A test that needs a
  // single page overrides it afterwards.
  markup->SetPageNum(kestk::Markup::kAllPages);
  // SetContent is given false, so attaching the content asks for no redraw.
  markup->SetContent(content, false);
  // The content is handed out only on request, so tests can read the modes it recorded.
  if (content_out != nullptr) *content_out = content;
  return markup;
}

// A markup showing a blue picture in the rectangle of centre (x, y) and
// size w x h, in model coordinates.
SmartPtr<TestMarkup> PictureMarkup(int x, int y, int w, int h) {
  auto* picture = new kestmu::ModelImage();
  // The 10 x 10 source is stretched to w x h, so only the colour and the placement are checked,
  // not the source size.
  picture->SetImage(Solid(10, 10, kBlue));
  picture->SetCenter(x, y);
  picture->SetSize(w, h);
  SmartPtr<kestmu::ModelContainer> models(new kestmu::ModelContainer());
  models->AddTail(picture);
  SmartPtr<kestmu::MarkupData> content(new kestmu::MarkupData());
  content->SetModelBase(models.Get());
  SmartPtr<TestMarkup> markup(new TestMarkup());
  markup->SetPageNum(kestk::Markup::kAllPages);
  markup->SetContent(content, false);
  return markup;
}

// The colour of pixel (x, y) of a rendered page, or {-1,-1,-1}.
Rgb Pixel(const SmartPtr<kestimg::Image>& page, unsigned x, unsigned y) {
  // {-1,-1,-1} matches no real colour, so IsColor fails and prints the value when the page or
  // pixel is missing.
  if (!page) return {-1, -1, -1};
  const SmartPtr<kestimg::Frame> frame = page->GetFrame(0);
  if (!frame || x >= frame->GetWidth() || y >= frame->GetHeight())
    return {-1, -1, -1};
  // Bytes per pixel come from the frame: 3 at 24 bits, and at 32 bits the fourth byte is skipped.
  const unsigned bytes = frame->GetBitsPerPixel() / 8;
  // Widening x to size_t before the multiply keeps the byte offset in size_t.
  const unsigned char* p = frame->GetRow(y) + size_t{x} * bytes;
  return {p[0], p[1], p[2]};
}

::testing::AssertionResult IsColor(const SmartPtr<kestimg::Image>& page,
                                   unsigned x, unsigned y, Rgb want) {
  const Rgb got = Pixel(page, x, y);
  if (got.r == want.r && got.g == want.g && got.b == want.b)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g
         << "," << got.b << ", not " << want.r << "," << want.g << ","
         << want.b;
}

class ViewDrawTest : public ::testing::Test {
 protected:
  // Every test starts with an empty drawing view and a 200 x 100 page at 96 dpi.
  void SetUp() override {
    view_ = new kestk::DrawingView();
    page_.width = kWidth;
    page_.height = kHeight;
    page_.dpi = 96.0f;
  }
  // The view is closed before the host shuts down, so it is taken out of the world while the world
  // still exists.
  void TearDown() override {
    view_->Close();
    host_.Shutdown();
  }

  // Renders view_ onto page_. A null result fails the test with the renderer's error text, but the
  // null is still returned for the caller's checks to see.
  SmartPtr<kestimg::Image> Render(RenderMedium medium) {
    std::string error;
    SmartPtr<kestimg::Image> image =
        kestk::RenderViewToImage(*view_, page_, medium, &error);
    EXPECT_TRUE(image) << error;
    return image;
  }

  kestk::Host host_;
  // Bound to host_'s world. It must be declared after host_, because members are initialised in
  // declaration order.
  const SmartPtr<kestk::World>& world_ = host_.world();
  SmartPtr<kestk::DrawingView> view_;
  kestk::PageSetup page_;
};

TEST_F(ViewDrawTest, AnEmptyViewIsAWhitePage) {
  const SmartPtr<kestimg::Image> page = Render(RenderMedium::kScreen);
  ASSERT_TRUE(page);
  EXPECT_EQ(kWidth, page->GetFrame(0)->GetWidth());
  EXPECT_EQ(kHeight, page->GetFrame(0)->GetHeight());
  // Corners, edge midpoints and the centre are all sampled.
  for (unsigned x : {0u, 100u, kWidth - 1}) {
    for (unsigned y : {0u, 50u, kHeight - 1})
      EXPECT_TRUE(IsColor(page, x, y, kWhite));
  }
}

TEST_F(ViewDrawTest, MarkupModelsLandWhereTheirCoordinatesSayWithYUpwards) {
  // Text centred at model (50, 25): device (50, 75), near the bottom.
  view_->AddMarkup(BlockMarkup(50, 25));
  // Picture centred at model (150, 70), 40 x 20: device x 130-170, y 20-40.
  view_->AddMarkup(PictureMarkup(150, 70, 40, 20));
  const SmartPtr<kestimg::Image> page = Render(RenderMedium::kScreen);
  // The sample points below lie 2 pixels inside the picture's edges (x 130-170, y 20-40) and 3
  // pixels outside them.
  EXPECT_TRUE(IsColor(page, 50, 75, kRed));
  EXPECT_TRUE(IsColor(page, 50, 25, kWhite));
  EXPECT_TRUE(IsColor(page, 150, 30, kBlue));
  EXPECT_TRUE(IsColor(page, 132, 22, kBlue));
  EXPECT_TRUE(IsColor(page, 168, 38, kBlue));
  EXPECT_TRUE(IsColor(page, 150, 17, kWhite));
  EXPECT_TRUE(IsColor(page, 150, 43, kWhite));
  EXPECT_TRUE(IsColor(page, 126, 30, kWhite));
  // Device (150, 70) would be blue if y ran downwards; it stays white.
  EXPECT_TRUE(IsColor(page, 150, 70, kWhite));  // not mirrored
}

TEST_F(ViewDrawTest, ScreenShowsVisibleMarkupsAndPaperPrintedOnes) {
  struct Case {
    const char* name;
    bool visible;
    kestk::Markup::PrintCondition condition;
    bool on_screen, on_paper;
  };
  // Screen output follows only visibility and paper output only the print condition, so a hidden
  // but printed markup appears on paper alone.
  const Case kCases[] = {
      {"visible, printed", true, kestk::Markup::kPrinted, true, true},
      {"visible, not printed", true, kestk::Markup::kNotPrinted, true, false},
      {"hidden, printed", false, kestk::Markup::kPrinted, false, true},
      {"hidden, not printed", false, kestk::Markup::kNotPrinted, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SmartPtr<TestMarkup> markup = BlockMarkup(100, 50);
    markup->SetVisibility(c.visible);
    markup->SetPrintCondition(c.condition);
    view_->AddMarkup(markup);
    EXPECT_EQ(c.on_screen,
              IsColor(Render(RenderMedium::kScreen), 100, 50, kRed));
    EXPECT_EQ(c.on_paper, IsColor(Render(RenderMedium::kPaper), 100, 50, kRed));
    // The markup is removed so the next case's renders see only that case's markup at the same
    // spot.
    view_->RemoveMarkup(markup);
  }
}

TEST_F(ViewDrawTest, MarkupsOfOtherPagesAreNotDrawn) {
  SmartPtr<TestMarkup> second = BlockMarkup(100, 50);
  second->SetPageNum(2);
  view_->AddMarkup(second);
  EXPECT_TRUE(IsColor(Render(RenderMedium::kScreen), 100, 50, kWhite));
  // Only once the view's current page becomes 2 does the page-2 markup get drawn.
  view_->SetCurrentPage(2);
  EXPECT_TRUE(IsColor(Render(RenderMedium::kScreen), 100, 50, kRed));
}

// Four renders ask the content four times. Highlight mode is asked only for the screen draw of the
// selected markup, and paper draws ask for print mode whether or not the markup is selected.
TEST_F(ViewDrawTest, ContentIsAskedInTheModeOfTheDraw) {
  SmartPtr<RecordingContent> content;
  SmartPtr<TestMarkup> markup = BlockMarkup(100, 50, &content);
  view_->AddMarkup(markup);
  Render(RenderMedium::kScreen);
  Render(RenderMedium::kPaper);
  view_->SelectMarkup(markup, true);
  const SmartPtr<kestimg::Image> selected = Render(RenderMedium::kScreen);
  Render(RenderMedium::kPaper);  // selection is never printed
  EXPECT_EQ((std::vector<int>{kestmu::kModeScreen, kestmu::kModePrint,
                              kestmu::kModeHighlight, kestmu::kModePrint}),
            content->modes);
  // The same sequence as numbers, which pins the values of the mode constants.
  EXPECT_EQ((std::vector<int>{8, 2, 1, 2}), content->modes);
  // Handed on as a screen draw, the selected markup is drawn as before.
  EXPECT_TRUE(IsColor(selected, 100, 50, kRed));
}

TEST_F(ViewDrawTest, PlaneZeroIsUnderAnImageScenesPictureAndPlaneTwoOver) {
  SmartPtr<kestk::ImageView> view(new kestk::ImageView());
  SmartPtr<kestk::ImageScene> scene(new kestk::ImageScene());
  SmartPtr<kestk::Image> picture(new kestk::Image());
  // Twice as wide as high, like the page: it covers all of it.
  picture->SetImageData(Solid(20, 10, kGreen));
  scene->SetPicture(picture);
  view->SetScene(scene);
  SmartPtr<TestMarkup> under = BlockMarkup(50, 50);
  under->SetPlane(kestk::Markup::kPlaneUnder);
  SmartPtr<TestMarkup> over = BlockMarkup(150, 50);
  view->AddMarkup(under);
  view->AddMarkup(over);
  // The under-plane block at x 50 is hidden by green on both media, while the over-plane block at
  // x 150 shows red.
  for (RenderMedium medium : {RenderMedium::kScreen, RenderMedium::kPaper}) {
    const SmartPtr<kestimg::Image> page =
        kestk::RenderViewToImage(*view, page_, medium);
    EXPECT_TRUE(IsColor(page, 50, 50, kGreen));
    EXPECT_TRUE(IsColor(page, 150, 50, kRed));
    EXPECT_TRUE(IsColor(page, 10, 10, kGreen));
  }
  // Without pixels the picture draws nothing: the markup under it shows.
  picture->SetImageData(nullptr);
  const SmartPtr<kestimg::Image> page =
      kestk::RenderViewToImage(*view, page_, RenderMedium::kScreen);
  EXPECT_TRUE(IsColor(page, 50, 50, kRed));
  EXPECT_TRUE(IsColor(page, 10, 10, kWhite));
  // This ImageView is local to the test, so TearDown does not close it; it is closed here.
  view->Close();
}

TEST_F(ViewDrawTest, PicturesAreFittedKeepingTheirProportions) {
  SmartPtr<kestk::ImageView> view(new kestk::ImageView());
  struct Case {
    const char* name;
    unsigned w, h;
    // A point inside the fitted picture and one on the page outside it.
    unsigned in_x, in_y, out_x, out_y;
  };
  // The picture is scaled to the largest size that fits and is centred. A 10 x 10 picture becomes
  // 100 x 100 spanning x 50-150, so x 40 is outside it. A 40 x 10 picture becomes 200 x 50
  // spanning y 25-75, so y 20 is outside it.
  const Case kCases[] = {
      // A square on a 200 x 100 page: 100 x 100 in the middle.
      {"square", 10, 10, 100, 50, 40, 50},
      // Four times as wide as high: 200 x 50, centred vertically.
      {"wide", 40, 10, 5, 50, 100, 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SmartPtr<kestk::ImageScene> scene(new kestk::ImageScene());
    SmartPtr<kestk::Image> picture(new kestk::Image());
    picture->SetImageData(Solid(c.w, c.h, kGreen));
    scene->SetPicture(picture);
    view->SetScene(scene);
    const SmartPtr<kestimg::Image> page =
        kestk::RenderViewToImage(*view, page_, RenderMedium::kScreen);
    EXPECT_TRUE(IsColor(page, c.in_x, c.in_y, kGreen));
    EXPECT_TRUE(IsColor(page, c.out_x, c.out_y, kWhite));
  }
  // A comparison scene draws its picture the same way.
  SmartPtr<kestk::CompareImageScene> compare(new kestk::CompareImageScene());
  SmartPtr<kestk::Image> picture(new kestk::Image());
  picture->SetImageData(Solid(10, 10, kBlue));
  compare->SetPicture(picture);
  view->SetScene(compare);
  // The blue 10 x 10 picture is fitted the same way: inside at the centre, white at x 40.
  const SmartPtr<kestimg::Image> page =
      kestk::RenderViewToImage(*view, page_, RenderMedium::kScreen);
  EXPECT_TRUE(IsColor(page, 100, 50, kBlue));
  EXPECT_TRUE(IsColor(page, 40, 50, kWhite));
  view->Close();
}

// The red under-plane block still shows at the centre, so a document scene covers nothing there.
TEST_F(ViewDrawTest, ADocumentSceneIsAWhitePageUnderItsMarkups) {
  view_->SetScene(new kestk::DocumentScene());
  SmartPtr<TestMarkup> under = BlockMarkup(100, 50);
  under->SetPlane(kestk::Markup::kPlaneUnder);
  view_->AddMarkup(under);
  const SmartPtr<kestimg::Image> page = Render(RenderMedium::kScreen);
  EXPECT_TRUE(IsColor(page, 100, 50, kRed));
  EXPECT_TRUE(IsColor(page, 10, 10, kWhite));
}

// Adding a markup sets the flag and one render clears it.
TEST_F(ViewDrawTest, DrawingClearsTheRedrawFlag) {
  view_->AddMarkup(BlockMarkup(100, 50));
  EXPECT_TRUE(view_->NeedsRedraw());
  Render(RenderMedium::kScreen);
  EXPECT_FALSE(view_->NeedsRedraw());
}

// The three blocks overlap at (100, 50). The over-plane markup added later is on top, and hiding
// it exposes the earlier one.
TEST_F(ViewDrawTest, PickingFindsTheTopmostMarkupTheFilterLetsThrough) {
  SmartPtr<TestMarkup> low = BlockMarkup(100, 50);
  SmartPtr<TestMarkup> high = BlockMarkup(100, 50);
  SmartPtr<TestMarkup> under = BlockMarkup(100, 50);
  under->SetPlane(kestk::Markup::kPlaneUnder);
  view_->AddMarkup(low);
  view_->AddMarkup(high);
  // Under-plane markups are drawn before over-plane ones whatever order they were added in, so
  // this one is picked last despite being added last.
  view_->AddMarkup(under);  // added last, but drawn first
  const kgeom::Pipeline screen =
      kestk::MakePipeline(page_, RenderMedium::kScreen);
  EXPECT_EQ(high, view_->PickMarkup(screen, kgeom::DPoint2D(100, 50)));
  EXPECT_TRUE(view_->PickMarkup(screen, kgeom::DPoint2D(10, 10)).IsNull());
  high->SetVisibility(false);
  EXPECT_EQ(low, view_->PickMarkup(screen, kgeom::DPoint2D(100, 50)));

  // A scene-only filter hides every markup from picking unless that markup's IgnorePickFilter
  // returns true.
  view_->SetPickFilter(kestk::View::kPickSceneOnly);
  EXPECT_TRUE(view_->PickMarkup(screen, kgeom::DPoint2D(100, 50)).IsNull());
  under->ignore_pick_filter = true;
  EXPECT_EQ(under, view_->PickMarkup(screen, kgeom::DPoint2D(100, 50)));
}

// Rendering to files.
class ViewFileTest : public ViewDrawTest {
 protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    // An ASSERT in SetUp ends the test when the temporary folder could not be made. Every file
    // test starts with a red block at (100, 50).
    ASSERT_FALSE(dir_.empty());
    view_->AddMarkup(BlockMarkup(100, 50));
  }

  // Lists the temporary folder, so tests can check that no stray or temporary files were left.
  std::vector<std::string> Files() const { return temp_.List(); }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  const testsupport::TempDir temp_;
  // Declared after temp_, so temp_ exists before this reference to its path is bound.
  const std::string& dir_ = temp_.path();
};

TEST_F(ViewFileTest, WritesPngPdfAndSvg) {
  std::string error;
  const std::string png = dir_ + "/view.png";
  ASSERT_TRUE(kestk::RenderViewToPng(*view_, page_, png, &error)) << error;
  const SmartPtr<kestimg::Image> decoded = kestimg::DecodeImageFile(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(kWidth, decoded->GetFrame(0)->GetWidth());
  EXPECT_TRUE(IsColor(decoded, 100, 50, kRed));
  EXPECT_TRUE(IsColor(decoded, 10, 10, kWhite));

  const std::string pdf = dir_ + "/view.pdf";
  ASSERT_TRUE(kestk::RenderViewToPdf(*view_, page_, pdf, &error)) << error;
  // rfind with position 0 only looks at the start, so this checks that the file begins with the
  // PDF header.
  EXPECT_EQ(0u, Read(pdf).rfind("%PDF-", 0));
  // 200 x 100 pixels at 96 dpi measure 150 x 75 points.
  EXPECT_NE(std::string::npos, Read(pdf).find("/MediaBox [ 0 0 150 75 ]"));
  // The same document made in memory.
  std::string bytes;
  ASSERT_TRUE(kestk::EncodeViewAsPdf(*view_, page_, &bytes, &error)) << error;
  EXPECT_EQ(0u, bytes.rfind("%PDF-", 0));
  EXPECT_NE(std::string::npos, bytes.find("/MediaBox [ 0 0 150 75 ]"));
  // A zero width makes a page that cannot be made. The encoder then fails and clears the output
  // buffer, as the following check shows.
  kestk::PageSetup empty = page_;
  empty.width = 0;
  EXPECT_FALSE(kestk::EncodeViewAsPdf(*view_, empty, &bytes, &error));
  EXPECT_EQ("", bytes);
  // Pages of their own sizes in one document, each announced before it is
  // drawn; a page that cannot be made fails the whole.
  kestk::PageSetup wide = page_;
  wide.width = 400;
  std::vector<size_t> announced;
  // The second page is 400 pixels wide, which is 300 points at 96 dpi. The callback receives page
  // indexes 0 and 1 in order.
  ASSERT_TRUE(kestk::EncodeViewPagesAsPdf(
      *view_, {page_, wide}, [&](size_t i) { announced.push_back(i); }, &bytes,
      &error))
      << error;
  EXPECT_EQ((std::vector<size_t>{0, 1}), announced);
  EXPECT_NE(std::string::npos, bytes.find("/MediaBox [ 0 0 150 75 ]"));
  EXPECT_NE(std::string::npos, bytes.find("/MediaBox [ 0 0 300 75 ]"));
  EXPECT_NE(std::string::npos, bytes.find("/Count 2"));
  // One bad page fails the whole document and leaves bytes empty; a null callback is accepted.
  EXPECT_FALSE(kestk::EncodeViewPagesAsPdf(*view_, {page_, empty}, nullptr,
                                           &bytes, &error));
  EXPECT_EQ("", bytes);

  const std::string svg = dir_ + "/view.svg";
  ASSERT_TRUE(
      kestk::RenderViewToSvg(*view_, page_, RenderMedium::kScreen, svg, &error))
      << error;
  EXPECT_NE(std::string::npos, Read(svg).find("<svg"));
  // Nothing else is left in the folder.
  EXPECT_EQ(3u, Files().size());
}

TEST_F(ViewFileTest, PaperOutputLeavesOutMarkupsThatAreNotPrinted) {
  view_->GetMarkups()[0]->SetPrintCondition(kestk::Markup::kNotPrinted);
  std::string error;
  const std::string svg_screen = dir_ + "/screen.svg";
  const std::string svg_paper = dir_ + "/paper.svg";
  ASSERT_TRUE(kestk::RenderViewToSvg(*view_, page_, RenderMedium::kScreen,
                                     svg_screen, &error));
  ASSERT_TRUE(kestk::RenderViewToSvg(*view_, page_, RenderMedium::kPaper,
                                     svg_paper, &error));
  // The text is drawn as glyph outlines, which only the screen copy has.
  EXPECT_GT(Read(svg_screen).size(), Read(svg_paper).size() + 100);
}

TEST_F(ViewFileTest, FailuresLeaveTheTargetAsItWas) {
  using RenderFn = std::function<bool(const kestk::PageSetup&,
                                      const std::string&, std::string*)>;
  struct Format {
    const char* extension;
    RenderFn render;
  };
  // The lambdas capture by reference and reach view_ through the fixture. The SVG writer is given
  // the paper medium.
  const Format kFormats[] = {
      {"png",
       [&](const kestk::PageSetup& page, const std::string& path,
           std::string* e) {
         return kestk::RenderViewToPng(*view_, page, path, e);
       }},
      {"pdf",
       [&](const kestk::PageSetup& page, const std::string& path,
           std::string* e) {
         return kestk::RenderViewToPdf(*view_, page, path, e);
       }},
      {"svg",
       [&](const kestk::PageSetup& page, const std::string& path,
           std::string* e) {
         return kestk::RenderViewToSvg(*view_, page, RenderMedium::kPaper, path,
                                       e);
       }},
  };
  kestk::PageSetup empty = page_;
  empty.width = 0;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.extension);
    // A page that cannot be made: the old file stays.
    const std::string kept = dir_ + "/keep." + f.extension;
    // The temporary stream is closed at the end of this statement, so "old" is on disk before the
    // render runs.
    std::ofstream(kept) << "old";
    std::string error;
    EXPECT_FALSE(f.render(empty, kept, &error));
    EXPECT_NE(std::string::npos, error.find(kept)) << error;
    // The error must name the target path and stay on a single line.
    EXPECT_EQ(std::string::npos, error.find('\n'));
    EXPECT_EQ("old", Read(kept));

    // A folder that does not exist: no file, a reason naming the path.
    const std::string missing = dir_ + "/missing/v." + f.extension;
    error.clear();
    EXPECT_FALSE(f.render(page_, missing, &error));
    EXPECT_NE(std::string::npos, error.find(missing)) << error;
  }
  EXPECT_EQ(3u, Files().size());  // the three kept files, nothing else
}

TEST_F(ViewFileTest, ReplacesAnExistingFileWhole) {
  const std::string png = dir_ + "/view.png";
  std::ofstream(png) << "old contents";
  ASSERT_TRUE(kestk::RenderViewToPng(*view_, page_, png));
  // The file now starts with the PNG signature, so no trace of "old contents" is left at its
  // start.
  EXPECT_EQ(0u, Read(png).rfind("\x89PNG", 0));
  // One file only: no temporary or backup file is left next to the target.
  EXPECT_EQ(1u, Files().size());
}

}  // namespace
