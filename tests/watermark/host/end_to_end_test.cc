// The component as a viewer meets it: the built plug-in loaded by path and
// created through its exported factory, bound to a view whose watermark
// definition and logo come from a loopback HTTP server, drawn, changed,
// switched off and on, and destroyed.

#include <functional>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kestk/component_library.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/view_actor.h"
#include "kestk/view_render.h"
#include "support/test_http_server.h"
#include "support/viewer.h"

namespace {

struct Rgba {
  int r, g, b, a;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    std::string error;
    library_ = kestk::ComponentLibrary::Load(WM_PLUGIN_PATH, &error);
    ASSERT_NE(nullptr, library_) << error;
    viewer_.world()->SetUserName(kcore::Symbol("ada"));
    viewer_.world()->GetPreferences()->SetBaseFolder(server_.Url("/defs/"));
    view_ = new kestk::DrawingView();
    view_->SetScene(new kestk::DrawingScene());
    page_.width = 400;
    page_.height = 300;
    page_.dpi = 96.0f;
  }
  void TearDown() override {
    if (actor_) actor_->Destroy();
    actor_ = nullptr;
    if (view_) view_->Close();
    view_ = nullptr;
    viewer_.RunFor(20);
  }

  // Draws the view as the screen shows it; null when drawing failed.
  kcore::SmartPtr<kestimg::Frame> Draw() {
    kcore::SmartPtr<kestimg::Image> image =
        kestk::RenderViewToImage(*view_, page_, kestk::RenderMedium::kScreen);
    return image ? image->GetFrame(0) : nullptr;
  }
  static Rgba Pixel(const kestimg::Frame& f, unsigned x, unsigned y) {
    const unsigned char* p = f.GetRow(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
  }
  // How many pixels of the box [x0, x1) x [y0, y1) pass `test`.
  static int Count(const kestimg::Frame& f, unsigned x0, unsigned y0,
                   unsigned x1, unsigned y1,
                   const std::function<bool(const Rgba&)>& test) {
    int n = 0;
    for (unsigned y = y0; y < y1; ++y) {
      for (unsigned x = x0; x < x1; ++x) n += test(Pixel(f, x, y)) ? 1 : 0;
    }
    return n;
  }
  static bool Red(const Rgba& p) { return p.r > 180 && p.g < 90 && p.b < 90; }
  static bool Green(const Rgba& p) { return p.g > 100 && p.r < 90 && p.b < 90; }
  static bool Blue(const Rgba& p) { return p.b > 180 && p.r < 60 && p.g < 60; }

  // Runs the viewer until a drawing of the view passes `test`.
  bool DrawUntil(const std::function<bool(const kestimg::Frame&)>& test) {
    return viewer_.RunUntil(
        [&] {
          kcore::SmartPtr<kestimg::Frame> f = Draw();
          return f && test(*f);
        },
        5000);
  }

  // The library goes last: the world still holds objects of the plug-in
  // until it has shut down.
  std::unique_ptr<kestk::ComponentLibrary> library_;
  testsupport::Viewer viewer_;
  testsupport::TestHttpServer server_;
  kcore::SmartPtr<kestk::DrawingView> view_;
  kcore::SmartPtr<kestk::ViewActor> actor_;
  kestk::PageSetup page_;
};

TEST_F(EndToEnd, AViewGetsItsWatermarkFromTheServer) {
  // A red text centred on the page and a 40 x 40 blue logo at 10, 10 from
  // the top left, in device pixels (design resolution = device resolution).
  server_.SetBody(
      "/defs/red.ini",
      "[version]\nnumber=2\n[resolution]\ndpi=96\n"
      "[drawing]\nnumtext=1\nnumimage=1\n"
      "text1=WMARK {username}\ntextxbasetype1=center\ntextybasetype1=center\n"
      "textunittype1=abspixel\ncolor1=230, 0, 0\nsize1=28\nbold1=true\n"
      "image2=logo.png\nimageunittype2=abspixel\nimagebasexy2=10, 10\n");
  server_.SetBody("/defs/green.ini",
                  "[resolution]\ndpi=96\n[drawing]\nnumtext=1\ntext1=OTHER\n"
                  "textxbasetype1=center\ntextybasetype1=center\ncolor1=0, "
                  "160, 0\nsize1=28\n");
  server_.SetBody("/defs/logo.png",
                  testsupport::Viewer::PngBytes(40, 40, 0, 0, 255));

  std::string error;
  actor_ = library_->CreateViewActor("drawingview", "watermark", &error);
  ASSERT_TRUE(actor_) << error;
  view_->SetWatermarkURL(kcore::Symbol(server_.Url("/defs/red.ini")), true);
  actor_->Init(kcore::SmartPtr<kestk::View>(view_));

  // The logo fills 10..50 in both directions; the text sits on the centre.
  ASSERT_TRUE(DrawUntil(
      [](const kestimg::Frame& f) { return Blue(Pixel(f, 30, 30)); }));
  kcore::SmartPtr<kestimg::Frame> f = Draw();
  EXPECT_TRUE(Blue(Pixel(*f, 11, 11)));
  EXPECT_TRUE(Blue(Pixel(*f, 48, 48)));
  EXPECT_FALSE(Blue(Pixel(*f, 52, 30)));
  EXPECT_FALSE(Blue(Pixel(*f, 30, 52)));
  EXPECT_GT(Count(*f, 120, 135, 280, 165, Red), 100);  // the text's middle band
  EXPECT_EQ(0, Count(*f, 0, 0, 400, 110, Red));    // nothing red far above it
  EXPECT_EQ(0, Count(*f, 0, 190, 400, 300, Red));  // nor far below

  // Another definition replaces it.
  view_->SetWatermarkURL(kcore::Symbol(server_.Url("/defs/green.ini")), true);
  ASSERT_TRUE(DrawUntil([&](const kestimg::Frame& g) {
    return Count(g, 120, 135, 280, 165, Green) > 50 &&
           Count(g, 0, 0, 400, 300, Red) == 0;
  }));
  EXPECT_FALSE(Blue(Pixel(*Draw(), 30, 30)));

  // Switched off, then on again.
  view_->SetWatermarkURL(kcore::Symbol(server_.Url("/defs/green.ini")), false);
  viewer_.RunFor(50);
  EXPECT_EQ(0, Count(*Draw(), 0, 0, 400, 300, Green));
  view_->SetWatermarkURL(kcore::Symbol(server_.Url("/defs/green.ini")), true);
  ASSERT_TRUE(DrawUntil([](const kestimg::Frame& g) {
    return Count(g, 120, 135, 280, 165, Green) > 50;
  }));

  // Destroyed: the view is as it was before.
  actor_->Destroy();
  actor_ = nullptr;
  EXPECT_TRUE(view_->GetMarkups().empty());
  EXPECT_EQ(0u, view_->GetObserverCount());
  EXPECT_EQ(0, Count(*Draw(), 0, 0, 400, 300, Green));
}

TEST_F(EndToEnd, OnlyTheWatermarkComponentIsMade) {
  std::string error;
  EXPECT_FALSE(library_->CreateViewActor("drawingview", "Watermark", &error));
  EXPECT_FALSE(library_->CreateViewActor("markupview", "watermark", &error));
  EXPECT_TRUE(library_->CreateViewActor("documentview", "watermark", &error));
}

}  // namespace
