// ComponentLibrary on plug-ins built beside the tests, and on files that are
// no plug-ins.
#include "kestk/component_library.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestk/drawing_view.h"
#include "kestk/host.h"
#include "kestk/image_view.h"
#include "kestk/world.h"
#include "kplat/kest_tracer.h"
#include "support/temp_dir.h"

namespace {

using kcore::SmartPtr;

// Fixture that loads the test plug-in alongside a Host and collects the trace messages the plug-in
// writes under module "testplugin".
class ComponentLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The new sink replaces whatever was installed, and the old one is saved for TearDown. Records
    // from any other module are dropped.
    previous_sink_ = kplat::SetTraceSink([this](const kplat::TraceRecord& r) {
      if (r.module == "testplugin") entries_.push_back(r.message);
    });
  }
  void TearDown() override {
    // The host shuts down before the old sink is restored, so trace records written during
    // shutdown still reach this fixture's sink.
    host_.Shutdown();
    kplat::SetTraceSink(previous_sink_);
  }

  // What the plug-in's entry points reported, in order.
  std::vector<std::string> entries_;
  kplat::TraceSink previous_sink_;
  kestk::Host host_;
  // A reference into host_, valid because host_ is declared, and therefore constructed, before it.
  const SmartPtr<kestk::World>& world_ = host_.world();
};

TEST_F(ComponentLibraryTest, InitRunsOnLoadAndTerminateOnUnload) {
  std::string error;
  std::unique_ptr<kestk::ComponentLibrary> library =
      kestk::ComponentLibrary::Load(KESTK_TEST_PLUGIN, &error);
  // Load returns null on failure and fills error, which the streamed message shows.
  ASSERT_TRUE(library) << error;
  EXPECT_EQ(KESTK_TEST_PLUGIN, library->GetPath());
  EXPECT_EQ((std::vector<std::string>{"init"}), entries_);
  // Destroying the library is what unloads it, and that runs the plug-in's terminate entry point.
  library.reset();
  EXPECT_EQ((std::vector<std::string>{"init", "terminate"}), entries_);
}

TEST_F(ComponentLibraryTest, MakesAViewActorThatWorksOnItsView) {
  std::unique_ptr<kestk::ComponentLibrary> library =
      kestk::ComponentLibrary::Load(KESTK_TEST_PLUGIN);
  ASSERT_TRUE(library);
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  std::string error;
  SmartPtr<kestk::ViewActor> actor =
      library->CreateViewActor(view->GetComponentViewType(), "probe", &error);
  ASSERT_TRUE(actor) << error;
  EXPECT_STREQ("Probe", actor->GetDebugClassName());

  // Init registers the plug-in's observer on the view. From then on, setting a watermark adds one
  // markup and clearing it removes it.
  actor->Init(view);
  EXPECT_EQ(1u, view->GetObserverCount());
  EXPECT_EQ(0u, view->GetMarkupCount());
  view->SetWatermarkURL("wm.ini", true);  // the plug-in's observer hears it
  EXPECT_EQ(1u, view->GetMarkupCount());
  view->SetWatermarkURL("wm.ini", false);
  EXPECT_EQ(0u, view->GetMarkupCount());
  view->SetWatermarkURL("wm.ini", true);

  // Destroy removes the observer and its markup, leaving the test's pointer as the only reference
  // to the actor.
  actor->Destroy();
  EXPECT_EQ(0u, view->GetObserverCount());
  EXPECT_EQ(0u, view->GetMarkupCount());
  EXPECT_EQ(1, actor->GetRefCount());
  actor = nullptr;  // before the library goes: its code is the plug-in's
  view->Close();
}

TEST_F(ComponentLibraryTest, CreateComponentReportsWhatItCannotMake) {
  std::unique_ptr<kestk::ComponentLibrary> library =
      kestk::ComponentLibrary::Load(KESTK_TEST_PLUGIN);
  ASSERT_TRUE(library);
  struct Case {
    const char* view_type;
    const char* name;
    const char* in_error;
  };
  // Each row is one failure: an unknown name, a view type the probe does not serve, a factory that
  // throws, and one that makes nothing. The error must name the cause and the plug-in path, on one
  // line.
  const Case kCases[] = {
      {"drawingview", "nothing", "no component \"nothing\""},
      {"imageview", "probe", "imageview"},
      {"drawingview", "throw", "probe failure"},
      {"drawingview", "empty", "no component"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // out starts non-null so the test can check that a failed CreateComponent leaves it unchanged.
    SmartPtr<kcore::RefCounted> keep(new kestk::DrawingView());
    SmartPtr<kcore::RefCounted> out = keep;
    std::string error;
    EXPECT_FALSE(
        library->CreateComponent(c.view_type, nullptr, c.name, out, &error));
    EXPECT_EQ(keep, out);  // left alone
    EXPECT_NE(std::string::npos, error.find(c.in_error)) << error;
    EXPECT_NE(std::string::npos, error.find(KESTK_TEST_PLUGIN)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n'));
  }
  // A component that is no view actor is made, but is no actor.
  SmartPtr<kcore::RefCounted> plain;
  EXPECT_TRUE(library->CreateComponent("drawingview", nullptr, "plain", plain));
  EXPECT_TRUE(plain);
  plain = nullptr;
  std::string error;
  EXPECT_TRUE(
      library->CreateViewActor("drawingview", "plain", &error).IsNull());
  EXPECT_NE(std::string::npos, error.find("not a view actor")) << error;
}

TEST_F(ComponentLibraryTest, FilesThatAreNoPluginsAreReportedInOneLine) {
  const testsupport::TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const std::string& dir = temp.path();
  const std::string text = temp.WriteFile("text.so", "not a shared library\n");

  struct Case {
    const char* name;
    std::string path;
    std::string in_error;
  };
  // The failing paths are a file that does not exist, a text file named like a shared library, a
  // real library without the KestDllCreateComponent entry point, and an empty path.
  const Case kCases[] = {
      {"missing file", dir + "/none.so", "none.so"},
      {"not a library", text, "text.so"},
      {"no factory", KESTK_TEST_PLUGIN_INCOMPLETE, "KestDllCreateComponent"},
      {"no name", "", "no component library"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(nullptr, kestk::ComponentLibrary::Load(c.path, &error));
    EXPECT_NE(std::string::npos, error.find(c.in_error)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n')) << error;
  }
  // The incomplete plug-in was unloaded without being started.
  EXPECT_TRUE(entries_.empty());
}

}  // namespace
