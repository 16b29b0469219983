/*
 * Tests the watermark host: the exported component factory, and the watermark::View actor. The
 * actor observes a viewer view, loads the definition found at the view's watermark URL, and keeps
 * at most one WMMarkup in that view. Loads finish on the viewer's loop, so each test drives the
 * loop with RunUntil or RunFor and then checks the markup shown, the number of markups and
 * observers on the view, and the trace records left by failed loads. Definitions come either from
 * files the viewer writes or from a loopback HTTP server that can stream slowly, hold its answers,
 * never answer, or send without end.
 */
#include "watermark/host/view.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "kcore/file_reader.h"
#include "kestk/document_scene.h"
#include "kestk/document_view.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/image_view.h"
#include "kestk/shape_view.h"
#include "kestk/view.h"
#include "support/ini_text.h"
#include "support/model_text.h"
#include "support/test_http_server.h"
#include "support/trace_capture.h"
#include "support/viewer.h"
#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/display/wm_markup.h"
#include "watermark/host/entry.h"

namespace {

using watermark::WMData;

// Both the view type and the name must match exactly and case-sensitively, so a trailing space is
// rejected too. Only four view types are accepted.
TEST(KestDllCreateComponent, AcceptsExactlyTheWatermarkForFourViews) {
  struct Case {
    const char* view_type;
    const char* name;
    bool accepted;
  };
  const Case kCases[] = {
      {"shapeview", "watermark", true},
      {"drawingview", "watermark", true},
      {"imageview", "watermark", true},
      {"documentview", "watermark", true},
      {"DocumentView", "watermark", false},
      {"documentview", "Watermark", false},
      {"documentview", "watermark ", false},
      {"markupview", "watermark", false},
      {"", "watermark", false},
      {"shapeview", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.view_type) + "/" + c.name);
    // The out pointer is first set to an unrelated scene. A rejected call must leave that object
    // in place, and an accepted one must replace it with a watermark::View.
    kcore::SmartPtr<kcore::RefCounted> keep(new kestk::DrawingScene());
    kcore::SmartPtr<kcore::RefCounted> out = keep;
    EXPECT_EQ(c.accepted,
              KestDllCreateComponent(c.view_type, nullptr, c.name, out));
    if (c.accepted) {
      EXPECT_NE(nullptr, kcore::DynamicCast<watermark::View>(out).Get());
    } else {
      EXPECT_EQ(keep.Get(), out.Get());  // untouched
    }
  }
  // Init and Terminate are called once, as a pair, after all the cases.
  KestDllInit();
  KestDllTerminate();
}

class WatermarkViewTest : public ::testing::Test {
 protected:
  // The destructor releases the actor before closing the view.
  WatermarkViewTest() : view_(new kestk::DrawingView()) {
    view_->SetScene(new kestk::DrawingScene());
  }
  ~WatermarkViewTest() override {
    actor_ = nullptr;
    view_->Close();
  }

  // Tests set the URL before calling Bind, so Init finds it already set and starts a load at once;
  // test 701 relies on this to see IsLoading straight after Bind.
  void Bind() {
    actor_ = new watermark::View();
    actor_->Init(kcore::SmartPtr<kestk::View>(view_));
  }
  bool Loaded() { return !actor_->IsLoading(); }
  void SetUrl(const std::string& url, bool enabled = true) {
    view_->SetWatermarkURL(kcore::Symbol(url), enabled);
  }
  // The text of the first primitive of the drawing page shown, or "".
  std::string ShownText() {
    // Returns "" while there is no markup, or the markup holds no data, so RunUntil conditions can
    // poll this before the first load has finished.
    if (!actor_->GetMarkup() || !actor_->GetMarkup()->GetWMData()) return "";
    WMData& data = *actor_->GetMarkup()->GetWMData();
    return testsupport::FirstText(data, WMData::eViewDrawing);
  }
  size_t MarkupsInView() { return view_->GetMarkups().size(); }

  testsupport::Viewer viewer_{1000};
  kcore::SmartPtr<kestk::DrawingView> view_;
  kcore::SmartPtr<watermark::View> actor_;
};

TEST_F(WatermarkViewTest, LoadsShowsAndFollowsTheUrl) {
  const std::string a =
      viewer_.WriteFile("a.ini", "[drawing]\nnumtext=1\ntext1=A\n");
  const std::string b =
      viewer_.WriteFile("b.ini", "[drawing]\nnumtext=1\ntext1=B\n");
  SetUrl(a);
  Bind();
  ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "A"; }));
  EXPECT_EQ(1u, MarkupsInView());
  // Kept to compare object identity, not content, after the repeated URL below.
  const watermark::WMMarkup* first = actor_->GetMarkup().Get();

  // The same URL and flag change nothing.
  SetUrl(a);
  viewer_.RunFor(100);
  EXPECT_EQ(first, actor_->GetMarkup().Get());

  // Another URL replaces the markup once it has loaded.
  SetUrl(b);
  ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "B"; }));
  EXPECT_EQ(1u, MarkupsInView());

  // Disabled: the markup goes and the URL is forgotten; enabled again with
  // the same URL, the file loads again.
  SetUrl(b, false);
  viewer_.RunFor(50);
  EXPECT_EQ(0u, MarkupsInView());
  // Disabling clears the stored URL. That is why enabling the same URL again starts a new load
  // instead of being ignored as a repeat.
  EXPECT_TRUE(actor_->GetURL().empty());
  SetUrl(b, true);
  ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "B"; }));

  // An empty URL removes it too.
  SetUrl("");
  viewer_.RunFor(50);
  EXPECT_EQ(0u, MarkupsInView());
  // After an empty URL the actor keeps no data either, not just no markup.
  EXPECT_FALSE(actor_->GetData());
}

// A failed load after a successful one leaves the old markup and its text in place. The failure is
// traced with module Watermark, category View and type 3, and repeating the same URL starts no new
// attempt.
TEST_F(WatermarkViewTest, AFailedReloadKeepsTheWatermarkAndIsNotRetried) {
  const std::string a =
      viewer_.WriteFile("a.ini", "[drawing]\nnumtext=1\ntext1=A\n");
  SetUrl(a);
  Bind();
  ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "A"; }));
  testsupport::TraceCapture traces;
  SetUrl(viewer_.dir() + "/missing.ini");
  ASSERT_TRUE(viewer_.RunUntil([&] { return Loaded(); }));
  EXPECT_EQ("A", ShownText());
  EXPECT_EQ(1u, MarkupsInView());
  bool traced = false;
  for (const auto& r : traces.Records()) {
    if (r.message.rfind("Failed to load watermark file - ", 0) == 0 &&
        r.module == "Watermark" && r.category == "View" && r.type == 3) {
      traced = true;
    }
  }
  EXPECT_TRUE(traced);
  // The same URL and flag again: nothing is retried.
  SetUrl(viewer_.dir() + "/missing.ini");
  // After the repeat, Loaded is still true, showing no new load was started.
  viewer_.RunFor(50);
  EXPECT_TRUE(Loaded());
}

TEST_F(WatermarkViewTest, ADefinitionOverTheLimitFailsLikeAFailedLoad) {
  const std::string a =
      viewer_.WriteFile("a.ini", "[drawing]\nnumtext=1\ntext1=A\n");
  SetUrl(a);
  Bind();
  ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "A"; }));
  // One byte over the limit (a sparse file: nothing is written or read).
  const uint64_t limit = viewer_.loader()->GetOptions().max_definition_bytes;
  const std::string huge = viewer_.WriteFile("huge.ini", "");
  ASSERT_EQ(0, ::truncate(huge.c_str(), static_cast<off_t>(limit + 1)));
  testsupport::TraceCapture traces;
  SetUrl(huge);
  ASSERT_TRUE(viewer_.RunUntil([&] { return Loaded(); }));
  EXPECT_EQ("A", ShownText());
  bool traced = false;
  for (const auto& r : traces.Records()) {
    if (r.message.rfind("Failed to load watermark file - ", 0) == 0 &&
        r.message.find("(max_definition_bytes)") != std::string::npos) {
      traced = true;
    }
  }
  EXPECT_TRUE(traced);
}

// A read that fails part way leaves the watermark as it was (none, or the
// one shown before), never one made of the part that was read.
TEST_F(WatermarkViewTest, ADefinitionWhoseReadFailsIsAFailedLoad) {
  const std::string shown =
      viewer_.WriteFile("shown.ini", "[drawing]\nnumtext=1\ntext1=A\n");
  // head ends just after text1 while numtext promises two texts, so failing reads after
  // head.size() bytes cuts off text2. A load that kept the part already read would show a
  // watermark with the single text B.
  const std::string head = "[drawing]\nnumtext=2\ntext1=B\n";
  const std::string cut = viewer_.WriteFile("cut.ini", head + "text2=C\n");
  struct Case {
    const char* name;
    std::string url;
    long long fail_after;  // FailFilesAfterForTesting; -1: none
    bool shown_before;
  };
  // Reading /proc/self/mem from offset zero fails with an I/O error on the first read, so no read
  // fail point is set for that case.
  const Case kCases[] = {
      {"nothing shown, an I/O error at once", "/proc/self/mem", -1, false},
      {"nothing shown, cut after a text", cut,
       static_cast<long long>(head.size()), false},
      {"a watermark shown, cut after a text", cut,
       static_cast<long long>(head.size()), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // From the second case on, the previous actor and view are destroyed and replaced, so no
    // markup from an earlier case is counted.
    if (actor_) {  // a fresh view for each case
      actor_->Destroy();
      actor_ = nullptr;
      view_->Close();
      view_ = new kestk::DrawingView();
      view_->SetScene(new kestk::DrawingScene());
    }
    if (c.shown_before) {
      SetUrl(shown);
      Bind();
      ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "A"; }));
    }
    testsupport::TraceCapture traces;
    // The fail point is set just before the load and cleared right after the wait, before any
    // ASSERT can return, so a failed case never leaves file reads failing for later tests.
    kcore::FileReader::FailFilesAfterForTesting(c.fail_after);
    SetUrl(c.url);
    // With nothing shown before, Bind comes after the URL, so Init itself starts the failing load.
    if (!c.shown_before) Bind();
    const bool loaded = viewer_.RunUntil([&] { return Loaded(); });
    kcore::FileReader::FailFilesAfterForTesting(-1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.shown_before ? "A" : "", ShownText());
    EXPECT_EQ(c.shown_before ? 1u : 0u, MarkupsInView());
    bool traced = false;
    for (const auto& r : traces.Records()) {
      if (r.message.rfind("Failed to load watermark file - cannot read ", 0) ==
          0) {
        traced = true;
      }
    }
    EXPECT_TRUE(traced);
  }
}

// An endless definition over http stops at the definition's limit, not at
// the far larger limit of downloads.
TEST_F(WatermarkViewTest, AnEndlessDownloadedDefinitionStopsAtTheLimit) {
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  testsupport::TestHttpServer::Response endless;
  // A 2 GiB body with no length header means only a cap on the bytes read can end the load. The
  // wait is raised to 20 seconds to allow for it.
  endless.generated = uint64_t{2} << 30;
  endless.no_length = true;
  server.Set("/endless.ini", endless);
  testsupport::TraceCapture traces;
  SetUrl(server.Url("/endless.ini"));
  Bind();
  ASSERT_TRUE(viewer_.RunUntil([&] { return Loaded(); }, 20000));
  EXPECT_EQ(0u, MarkupsInView());
  bool traced = false;
  for (const auto& r : traces.Records()) {
    if (r.message.rfind("Failed to load watermark file - ", 0) == 0 &&
        r.message.find("(max_definition_bytes)") != std::string::npos) {
      traced = true;
    }
  }
  EXPECT_TRUE(traced);
}

TEST_F(WatermarkViewTest, ADownloadedDefinitionIsRemovedOnceRead) {
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  server.SetBody("/wm.ini", "[drawing]\nnumtext=1\ntext1=A\n");
  // Counts files in the viewer directory whose names start with kestdl-, which this test treats as
  // download files.
  const auto downloads = [&] {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(viewer_.dir())) {
      if (entry.path().filename().string().rfind("kestdl-", 0) == 0) ++count;
    }
    return count;
  };
  SetUrl(server.Url("/wm.ini"));
  Bind();
  // Reloaded five times: each load fetches afresh, and keeps no file.
  for (int i = 0; i < 5; ++i) {
    // Each iteration ends by disabling the URL, which clears it, so this enable is never a repeat
    // and always fetches again. Five iterations therefore make five requests.
    SetUrl(server.Url("/wm.ini"), true);
    ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "A"; }));
    ASSERT_TRUE(viewer_.RunUntil([&] { return Loaded(); }));
    EXPECT_EQ(0, downloads());
    SetUrl(server.Url("/wm.ini"), false);
    viewer_.RunFor(20);
  }
  EXPECT_EQ(5, server.Requests("/wm.ini"));
}

// The slow body is 31 bytes sent in 4-byte pieces with 100 ms pauses, so it takes 8 pieces, about
// 0.8 s; the later RunFor(1200) outlasts that.
TEST_F(WatermarkViewTest, AUrlChangeWhileLoadingCancelsTheLoad) {
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  testsupport::TestHttpServer::Response slow;
  slow.body = "[drawing]\nnumtext=1\ntext1=SLOW\n";
  slow.piece = 4;
  slow.pause = std::chrono::milliseconds(100);
  server.Set("/slow.ini", slow);
  const std::string fast =
      viewer_.WriteFile("fast.ini", "[drawing]\nnumtext=1\ntext1=FAST\n");
  SetUrl(server.Url("/slow.ini"));
  Bind();
  // The load started by Bind is still out when the URL changes to the local file.
  EXPECT_TRUE(actor_->IsLoading());
  SetUrl(fast);
  ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "FAST"; }));
  viewer_.RunFor(1200);  // the slow file would have arrived by now
  EXPECT_EQ("FAST", ShownText());
}

// The server never answers. While the load waits, other work posted to the viewer thread must
// still run, and the load must end within 3 s of Bind with no markup added.
TEST_F(WatermarkViewTest, ASilentServerDelaysNothingBeyondTheTimeout) {
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  testsupport::TestHttpServer::Response hang;
  hang.hang = true;
  server.Set("/def.ini", hang);
  SetUrl(server.Url("/def.ini"));
  const auto start = std::chrono::steady_clock::now();
  Bind();
  // The viewer thread keeps running other work while the load is out.
  int ticks = 0;
  // Exactly one tick after 100 ms shows the posted task ran while the load was still pending.
  viewer_.world()->PostTask([&] { ++ticks; });
  viewer_.RunFor(100);
  EXPECT_EQ(1, ticks);
  EXPECT_TRUE(actor_->IsLoading());
  ASSERT_TRUE(viewer_.RunUntil([&] { return Loaded(); }, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(3000));
  EXPECT_EQ(0u, MarkupsInView());
}

// Destroy removes the markup and the actor's observer from the view, and URL changes made
// afterwards add nothing.
TEST_F(WatermarkViewTest, DestroyRemovesTheMarkupAndStopsObserving) {
  const std::string a =
      viewer_.WriteFile("a.ini", "[drawing]\nnumtext=1\ntext1=A\n");
  SetUrl(a);
  Bind();
  ASSERT_TRUE(viewer_.RunUntil([&] { return ShownText() == "A"; }));
  EXPECT_EQ(1u, view_->GetObserverCount());
  actor_->Destroy();
  EXPECT_EQ(0u, MarkupsInView());
  EXPECT_EQ(0u, view_->GetObserverCount());
  SetUrl(viewer_.WriteFile("b.ini", "[drawing]\nnumtext=1\ntext1=B\n"));
  viewer_.RunFor(100);
  EXPECT_EQ(0u, MarkupsInView());
}

TEST_F(WatermarkViewTest, DestroyWithALoadPendingLetsGoOfEverything) {
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  testsupport::TestHttpServer::Response slow;
  // 31 bytes in 8-byte pieces with 50 ms pauses arrive in 4 pieces, well within the 800 ms run
  // after Destroy, so the late answer does get delivered and must still add no markup.
  slow.body = "[drawing]\nnumtext=1\ntext1=LATE\n";
  slow.piece = 8;
  slow.pause = std::chrono::milliseconds(50);
  server.Set("/late.ini", slow);
  SetUrl(server.Url("/late.ini"));
  Bind();
  ASSERT_TRUE(actor_->IsLoading());
  actor_->Destroy();
  actor_ = nullptr;  // the event still holds the actor until it completes
  viewer_.RunFor(800);
  EXPECT_EQ(0u, MarkupsInView());
}

// Writing the document page waits for its http image. A watermark change
// queued meanwhile from another thread (switching it off, or to another
// definition) must wait until the write has returned: run inside it, it
// would drop the markup and its data while they are being written. The
// caller reaches the markup only through the actor's reference.
TEST(WatermarkViewWrite, AChangeQueuedWhileTheImageIsFetchedWaitsForTheWrite) {
  using Write = std::function<std::string(watermark::WMMarkup&)>;
  struct Case {
    const char* name;
    Write write;
    const char* change_to;  // empty: switch the watermark off
  };
  // The first writer reads the temporary file back and deletes it; the second writes the INI form
  // directly.
  const Case kCases[] = {
      {"temporary file, switched off",
       [](watermark::WMMarkup& m) {
         const std::string path =
             m.GenerateWMFileWithTextReplacements(WMData::eViewDocument);
         std::ifstream in(path, std::ios::binary);
         std::ostringstream text;
         text << in.rdbuf();
         std::remove(path.c_str());
         return text.str();
       },
       ""},
      {"store, changed to another definition",
       [](watermark::WMMarkup& m) {
         watermark::IniFile ini;
         m.GenerateIniFileWithTextReplacement(ini, WMData::eViewDocument,
                                              false);
         return testsupport::WriteToText(ini);
       },
       "b.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.ok());
    testsupport::TestHttpServer::Response logo;
    logo.body = testsupport::Viewer::PngBytes(4, 4, 0, 0, 255);
    // Logo answers are held by the server until Release is called, so the write stays blocked in
    // its fetch while the other thread acts.
    logo.held = true;
    server.Set("/logo.png", logo);
    testsupport::Viewer viewer(5000);
    const std::string a = viewer.WriteFile(
        "a.ini", "[document]\nnumimage=1\nimage1=" + server.Url("/logo.png") +
                     "\nnumtext=1\ntext1=A\n");
    const std::string b =
        viewer.WriteFile("b.ini", "[document]\nnumtext=1\ntext1=B\n");
    kcore::SmartPtr<kestk::DocumentView> view(new kestk::DocumentView());
    view->SetScene(new kestk::DocumentScene());
    view->SetWatermarkURL(kcore::Symbol(a), true);
    kcore::SmartPtr<watermark::View> actor(new watermark::View());
    actor->Init(kcore::SmartPtr<kestk::View>(view));
    // Waits only for a markup to exist; the page's own image request to the server is the first of
    // the two counted below.
    ASSERT_TRUE(viewer.RunUntil([&] { return !actor->GetMarkup().IsNull(); }));
    const watermark::WMMarkup* before = actor->GetMarkup().Get();

    // Once the write's fetch has reached the server (after the page's own
    // image load), the change is queued and the answers are let go.
    const std::string change = c.change_to[0] != '\0' ? b : std::string();
    // Waits for the second logo request, the write's own fetch, then queues the change from this
    // thread. Release runs even if that wait fails, so the write is never left blocked.
    std::thread other([&] {
      if (server.WaitForRequests("/logo.png", 2))
        view->SetWatermarkURL(kcore::Symbol(change), !change.empty());
      server.Release();
    });
    // The write runs on the test thread, blocks on the held logo, and reaches the markup only
    // through the actor's reference.
    const std::string written = c.write(*actor->GetMarkup());
    other.join();

    EXPECT_NE(std::string::npos, written.find("text1=A")) << written;
    // The http address must not appear as image1's value in the written text.
    EXPECT_EQ(std::string::npos, written.find("image1=http")) << written;
    // The markup is still the one from before the write: the queued change has not run yet.
    EXPECT_EQ(before, actor->GetMarkup().Get());
    // The change runs from the loop, after the write.
    if (change.empty()) {
      EXPECT_TRUE(viewer.RunUntil([&] { return actor->GetMarkup().IsNull(); }));
    } else {
      EXPECT_TRUE(viewer.RunUntil([&] {
        return actor->GetMarkup() && actor->GetMarkup()->GetWMData() &&
               testsupport::FirstText(*actor->GetMarkup()->GetWMData(),
                                      WMData::eViewDocument) == "B";
      }));
    }
    actor->Destroy();
    view->Close();
  }
}

// A view of no kind the component knows.
class PlainView : public kestk::View {};

// Each supported kind gains exactly one observer on Init and loses it on Destroy. The plain view
// gains none, and its Init traces a message naming its view type number.
TEST(ViewKinds, EveryKindIsObservedAndOthersAreTraced) {
  testsupport::Viewer viewer;
  struct Case {
    const char* name;
    kcore::SmartPtr<kestk::View> view;
    bool supported;
  };
  const Case kCases[] = {
      {"shape", new kestk::ShapeView(), true},
      {"drawing", new kestk::DrawingView(), true},
      {"document", new kestk::DocumentView(), true},
      {"image", new kestk::ImageView(), true},
      {"plain", new PlainView(), false},
  };
  // The capture spans all cases, so the trace left by the plain view is found after the loop.
  testsupport::TraceCapture traces;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kcore::SmartPtr<watermark::View> actor(new watermark::View());
    actor->Init(c.view);
    EXPECT_EQ(c.supported ? 1u : 0u, c.view->GetObserverCount());
    actor->Destroy();
    EXPECT_EQ(0u, c.view->GetObserverCount());
    c.view->Close();
  }
  bool traced = false;
  for (const auto& r : traces.Records()) {
    if (r.message == "Init: Got unsuported View Type 18\n") traced = true;
  }
  EXPECT_TRUE(traced);
}

}  // namespace
