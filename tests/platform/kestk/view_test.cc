// Views, their observers and markups: registration and notification,
// markup properties, selection, redraw requests, and what the world asks of
// its views.
#include "kestk/view.h"

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestk/document_view.h"
#include "kestk/drawing_view.h"
#include "kestk/host.h"
#include "kestk/image_view.h"
#include "kestk/markup.h"
#include "kestk/property_group.h"
#include "kestk/shape_scene.h"
#include "kestk/shape_view.h"
#include "kestk/structure.h"
#include "kestk/world.h"
#include "kestloader/property_loader_event.h"

namespace {

using kcore::SmartPtr;

// Writes each notification it hears, tagged with its name, into a shared
// log.
template <class Base>
class LoggingObserver : public Base {
 public:
  // log_ is borrowed, not owned, and must outlive the observer.
  LoggingObserver(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}

  void OnNavigationSettingsChange() override { Log("navigation"); }
  void OnWatermarkChange() override {
    Log("watermark");
    // The hook runs after the entry is logged, so a test can act in the middle of a notification
    // round.
    if (on_watermark) on_watermark();
  }
  void OnSetPickFilter() override { Log("pick"); }
  void OnSceneChange() override { Log("scene"); }
  void OnViewClose() override { Log("close"); }

  // Optional; when empty, a watermark notification only logs.
  std::function<void()> on_watermark;

 private:
  void Log(const std::string& what) { log_->push_back(name_ + ":" + what); }

  const std::string name_;
  std::vector<std::string>* const log_;
};

using ShapeLogger = LoggingObserver<kestk::ShapeViewObserver>;
using DrawingLogger = LoggingObserver<kestk::DrawingViewObserver>;

// A markup that records its hooks.
class TestMarkup : public kestk::Markup {
 public:
  // The hook names each override appends, in call order.
  std::vector<std::string> calls;
  bool ephemeral = false;
  bool ignore_pick_filter = false;
  SmartPtr<kestk::Preferences> applied;
  std::function<void()> on_removed;

  void OnApplyPreferences(
      const SmartPtr<kestk::Preferences>& preferences) override {
    calls.push_back("preferences");
    // Keeps the Preferences passed in, so a test can compare it with the world's.
    applied = preferences;
  }
  bool IsEphemeral() const override { return ephemeral; }
  bool IgnorePickFilter() const override { return ignore_pick_filter; }
  void OnSetSelected(bool selected) override {
    calls.push_back(selected ? "selected" : "deselected");
  }
  void OnChildSetSelected(bool selected) override {
    calls.push_back(selected ? "child-selected" : "child-deselected");
  }
  void OnRemovedFromHolder() override {
    // Records whether the holder had already been cleared when the hook ran.
    calls.push_back(GetHolder() == nullptr ? "removed" : "removed-but-held");
    if (on_removed) on_removed();
  }
  void OnSetVisibility(bool visible) override {
    calls.push_back(visible ? "shown" : "hidden");
  }

 protected:
  ~TestMarkup() override = default;
};

class ViewTest : public ::testing::Test {
 protected:
  // Views are not closed here; a test that opens one closes it or lets it go out of scope.
  void TearDown() override { host_.Shutdown(); }

  kestk::Host host_;
  // Declared after host_ so that host_ exists before this reference to its world is bound.
  const SmartPtr<kestk::World>& world_ = host_.world();
};

TEST_F(ViewTest, KindsHaveTheirClassIdsAndFactoryNames) {
  struct Case {
    SmartPtr<kestk::View> view;
    unsigned id;
    const char* type;
  };
  // Each view kind has a fixed class id and factory name, and each new view belongs to the host's
  // world.
  const Case kCases[] = {
      {new kestk::ShapeView(), 19, "shapeview"},
      {new kestk::DrawingView(), 32, "drawingview"},
      {new kestk::DocumentView(), 25, "documentview"},
      {new kestk::ImageView(), 29, "imageview"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.id, c.view->GetClassType().GetId());
    EXPECT_TRUE(c.view->IsATypeOf(kestk::ClassType(c.id)));
    EXPECT_TRUE(c.view->IsATypeOf(kestk::View::CLASS_TYPE));
    EXPECT_STREQ(c.type, c.view->GetComponentViewType());
    EXPECT_EQ(world_, c.view->GetWorld());
  }
  // A shape view is not of the drawing view's type.
  EXPECT_FALSE(kCases[0].view->IsATypeOfId(32));
}

TEST_F(ViewTest, WatermarkSettingsComeWithTheWorldsPreferences) {
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  bool enabled = true;
  SmartPtr<kestk::Preferences> preferences;
  // With no URL set, the call returns an empty URL, reports disabled, and still hands out the
  // world's Preferences.
  EXPECT_EQ("", view->GetWatermarkURL(enabled, preferences).str());
  EXPECT_FALSE(enabled);
  EXPECT_EQ(world_->GetPreferences(), preferences);

  view->SetWatermarkURL("file:///defs/wm.ini", true);
  EXPECT_EQ("file:///defs/wm.ini",
            view->GetWatermarkURL(enabled, preferences).str());
  EXPECT_TRUE(enabled);

  // Replaced preferences are the ones handed out from then on.
  SmartPtr<kestk::Preferences> other(new kestk::Preferences());
  // The view keeps no copy of the Preferences; the next call returns whatever the world holds at
  // that moment.
  world_->SetPreferences(other);
  view->GetWatermarkURL(enabled, preferences);
  EXPECT_EQ(other, preferences);
}

TEST_F(ViewTest, ObserversHearNotificationsUntilUnregistered) {
  std::vector<std::string> log;
  SmartPtr<kestk::ShapeView> view(new kestk::ShapeView());
  SmartPtr<ShapeLogger> late(new ShapeLogger("late", &log));
  SmartPtr<ShapeLogger> early(new ShapeLogger("early", &log));
  SmartPtr<ShapeLogger> early2(new ShapeLogger("early2", &log));
  // The second argument, first, puts the observer ahead of those registered with false.
  EXPECT_TRUE(view->RegisterObserver(late, false));
  EXPECT_TRUE(view->RegisterObserver(early, true));
  EXPECT_TRUE(view->RegisterObserver(early2, true));
  // A duplicate or null observer is refused, so the count stays three.
  EXPECT_FALSE(view->RegisterObserver(early, false));  // registered already
  EXPECT_FALSE(view->RegisterObserver(nullptr, true));
  EXPECT_EQ(3u, view->GetObserverCount());

  view->SetWatermarkURL("a.ini", true);
  // Observers registered with `first` true come first, in their order.
  EXPECT_EQ((std::vector<std::string>{"early:watermark", "early2:watermark",
                                      "late:watermark"}),
            log);

  log.clear();
  view->SetNavigationMode(kestk::View::kNavigateRotate);
  // Setting the same navigation mode again sends nothing: only one round of "navigation" appears
  // below.
  view->SetNavigationMode(kestk::View::kNavigateRotate);  // no change
  view->SetPickFilter(kestk::View::kPickSceneOnly);
  view->SetScene(new kestk::ShapeScene());
  EXPECT_EQ((std::vector<std::string>{"early:navigation", "early2:navigation",
                                      "late:navigation", "early:pick",
                                      "early2:pick", "late:pick", "early:scene",
                                      "early2:scene", "late:scene"}),
            log);

  log.clear();
  EXPECT_TRUE(view->UnregisterObserver(early));
  // Unregistering an observer that is not registered returns false.
  EXPECT_FALSE(view->UnregisterObserver(early));
  // The same settings notify again: observers compare for themselves.
  view->SetWatermarkURL("a.ini", true);
  EXPECT_EQ((std::vector<std::string>{"early2:watermark", "late:watermark"}),
            log);
  EXPECT_FALSE(view->IsObserverRegistered(early.Get()));
  // A count of one means only the test's pointer is left.
  EXPECT_EQ(1, early->GetRefCount());  // the view let it go
}

TEST_F(ViewTest, AnObserverUnregisteredDuringARoundHearsNothingMore) {
  std::vector<std::string> log;
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  SmartPtr<DrawingLogger> first(new DrawingLogger("first", &log));
  SmartPtr<DrawingLogger> second(new DrawingLogger("second", &log));
  view->RegisterObserver(first);
  view->RegisterObserver(second);
  // The first one drops the second and itself; nothing it holds dies early.
  first->on_watermark = [&] {
    view->UnregisterObserver(second);
    view->UnregisterObserver(first);
  };
  view->SetWatermarkURL("x.ini", false);
  EXPECT_EQ((std::vector<std::string>{"first:watermark"}), log);
  EXPECT_EQ(0u, view->GetObserverCount());
}

TEST_F(ViewTest, WatermarkChangesFromAnotherThreadNotifyOnTheViewerThread) {
  std::vector<std::string> log;
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  SmartPtr<DrawingLogger> observer(new DrawingLogger("o", &log));
  std::thread::id heard_on;
  observer->on_watermark = [&] { heard_on = std::this_thread::get_id(); };
  view->RegisterObserver(observer);
  // The join makes sure the set call has finished before anything is checked. The log is still
  // empty because the notification waits in the world's queue.
  std::thread([&] { view->SetWatermarkURL("t.ini", true); }).join();
  EXPECT_TRUE(log.empty());  // posted, not run on the other thread
  // RunUntil runs the world's queue on this thread until the observer has logged, giving up at
  // 5000. The notification must have run on this thread.
  ASSERT_TRUE(world_->RunUntil([&] { return !log.empty(); }, 5000));
  EXPECT_EQ(std::this_thread::get_id(), heard_on);
}

TEST_F(ViewTest, ClosingNotifiesThenLetsMarkupsAndObserversGo) {
  std::vector<std::string> log;
  SmartPtr<kestk::ImageView> view(new kestk::ImageView());
  SmartPtr<LoggingObserver<kestk::ImageViewObserver>> observer(
      new LoggingObserver<kestk::ImageViewObserver>("o", &log));
  SmartPtr<TestMarkup> markup(new TestMarkup());
  view->RegisterObserver(observer);
  view->AddMarkup(markup);
  ASSERT_EQ(1u, world_->GetViews().size());

  // Close notifies the observers, then removes each markup, so the markup's hook sees its holder
  // already cleared, and then releases the observers and leaves the world's view list.
  view->Close();
  EXPECT_EQ((std::vector<std::string>{"o:close"}), log);
  EXPECT_EQ((std::vector<std::string>{"removed"}), markup->calls);
  EXPECT_EQ(nullptr, markup->GetHolder());
  EXPECT_EQ(1, observer->GetRefCount());
  EXPECT_TRUE(world_->GetViews().empty());

  // A closed view takes nothing new and notifies nobody.
  EXPECT_FALSE(view->RegisterObserver(observer));
  // AddMarkup on a closed view is ignored. The SetWatermarkURL call adds nothing to the log.
  view->AddMarkup(markup);
  EXPECT_EQ(0u, view->GetMarkupCount());
  view->SetWatermarkURL("late.ini", true);
  EXPECT_EQ(1u, log.size());
}

TEST_F(ViewTest, ADestroyedViewLetsItsMarkupsAndObserversGo) {
  std::vector<std::string> log;
  SmartPtr<DrawingLogger> observer(new DrawingLogger("o", &log));
  SmartPtr<TestMarkup> markup(new TestMarkup());
  {
    SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
    view->RegisterObserver(observer);
    view->AddMarkup(markup);
    // Two references: the test's pointer and the view's.
    EXPECT_EQ(2, markup->GetRefCount());
  }
  EXPECT_EQ((std::vector<std::string>{"removed"}), markup->calls);
  EXPECT_EQ(nullptr, markup->GetHolder());
  EXPECT_EQ(1, markup->GetRefCount());
  EXPECT_EQ(1, observer->GetRefCount());
  // The destructor releases markups and observers like Close does, but sends no close
  // notification.
  EXPECT_TRUE(log.empty());  // no close notification from a destructor
  EXPECT_TRUE(world_->GetViews().empty());
}

TEST_F(ViewTest, ADyingViewIsNotReachedThroughTheWorld) {
  SmartPtr<TestMarkup> markup(new TestMarkup());
  SmartPtr<kestk::DrawingView> other(new kestk::DrawingView());
  // While the view dies, its markup's hook asks the world to redraw and
  // to apply preferences: only the living view hears of it.
  markup->on_removed = [&] {
    world_->RequestRedrawOfAllViews();
    world_->ApplyPreferences();
  };
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  view->AddMarkup(markup);
  const uint64_t before = other->GetRedrawRequestCount();
  // Dropping the last pointer destroys the view. The other view receives exactly one more redraw
  // request, and the dying view is not reached.
  view = nullptr;
  EXPECT_EQ(before + 1, other->GetRedrawRequestCount());
  EXPECT_EQ((std::vector<std::string>{"removed"}), markup->calls);
}

TEST_F(ViewTest, MarkupsStartPrintedVisibleOverTheContentOnNoPage) {
  SmartPtr<TestMarkup> markup(new TestMarkup());
  EXPECT_EQ(kestk::Markup::kUnassignedPage, markup->GetPageNum());
  EXPECT_EQ(kestk::Markup::kPrinted, markup->GetPrintCondition());
  EXPECT_TRUE(markup->GetVisibility());
  EXPECT_EQ(kestk::Markup::kPlaneOver, markup->GetPlane());
  EXPECT_FALSE(markup->IsSelected());
  EXPECT_TRUE(markup->GetContent().IsNull());
  // The expected values below are fixed as written, so markups and components agree on them.
  EXPECT_TRUE(markup->IsATypeOfId(50));
  // The values the component passes.
  EXPECT_EQ(2, kestk::Markup::kPrinted);
  EXPECT_EQ(1, kestk::Markup::kNotPrinted);
  EXPECT_EQ(0, kestk::Markup::kPlaneUnder);
  EXPECT_EQ(2, kestk::Markup::kPlaneOver);
  EXPECT_EQ(-2, kestk::Markup::kAllPages);
}

TEST_F(ViewTest, AMarkupOfNoPageTakesTheViewsCurrentPage) {
  SmartPtr<kestk::DocumentView> view(new kestk::DocumentView());
  view->SetCurrentPage(3);
  // Page 0 is refused and the current page stays 3.
  view->SetCurrentPage(0);  // ignored
  EXPECT_EQ(3, view->GetCurrentPage());
  SmartPtr<TestMarkup> unassigned(new TestMarkup());
  SmartPtr<TestMarkup> every(new TestMarkup());
  every->SetPageNum(kestk::Markup::kAllPages);
  view->AddMarkup(unassigned);
  view->AddMarkup(every);
  // An unassigned markup takes the current page when it is added; a kAllPages markup keeps
  // kAllPages and is on every page.
  EXPECT_EQ(3, unassigned->GetPageNum());
  EXPECT_EQ(kestk::Markup::kAllPages, every->GetPageNum());
  EXPECT_TRUE(every->IsOnPage(1));
  EXPECT_TRUE(every->IsOnPage(7));
  EXPECT_TRUE(unassigned->IsOnPage(3));
  EXPECT_FALSE(unassigned->IsOnPage(1));
}

TEST_F(ViewTest, HoldersKeepOrderAndMoveMarkupsBetweenViews) {
  SmartPtr<kestk::DrawingView> a(new kestk::DrawingView());
  SmartPtr<kestk::DrawingView> b(new kestk::DrawingView());
  SmartPtr<TestMarkup> m1(new TestMarkup());
  SmartPtr<TestMarkup> m2(new TestMarkup());
  a->AddMarkup(m1);
  a->AddMarkup(m2);
  // Adding a markup that is already in the view neither duplicates nor moves it.
  a->AddMarkup(m1);  // already there: stays first
  ASSERT_EQ(2u, a->GetMarkupCount());
  EXPECT_EQ(m1, a->GetMarkups()[0]);
  EXPECT_EQ(a.Get(), static_cast<kestk::View*>(m1->GetHolder()));

  // Adding to b first removes the markup from a. Its hook logs "removed", so the holder is cleared
  // before the hook runs.
  b->AddMarkup(m1);  // moves
  EXPECT_EQ((std::vector<std::string>{"removed"}), m1->calls);
  EXPECT_EQ(1u, a->GetMarkupCount());
  EXPECT_TRUE(b->HasMarkup(m1.Get()));
  EXPECT_FALSE(a->RemoveMarkup(m1));
  EXPECT_TRUE(b->RemoveMarkup(m1));
  // Only the test's reference is left once b lets the markup go.
  EXPECT_EQ(1, m1->GetRefCount());
}

TEST_F(ViewTest, VisibilityChangesReachTheHookOnce) {
  SmartPtr<TestMarkup> markup(new TestMarkup());
  // Setting the visibility it already has calls no hook; only real changes are recorded.
  markup->SetVisibility(true);  // unchanged
  markup->SetVisibility(false);
  markup->SetVisibility(false);
  markup->SetVisibility(true);
  EXPECT_EQ((std::vector<std::string>{"hidden", "shown"}), markup->calls);
}

TEST_F(ViewTest, SelectionReachesTheMarkupAndItsParents) {
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  SmartPtr<TestMarkup> group(new TestMarkup());
  SmartPtr<TestMarkup> child(new TestMarkup());
  SmartPtr<TestMarkup> grandchild(new TestMarkup());
  EXPECT_TRUE(child->SetParentMarkup(group));
  EXPECT_TRUE(grandchild->SetParentMarkup(child));
  // A markup cannot become its own ancestor, directly or through descendants.
  EXPECT_FALSE(group->SetParentMarkup(grandchild));  // a cycle
  EXPECT_FALSE(group->SetParentMarkup(group));
  for (const auto& m : {group, child, grandchild}) view->AddMarkup(m);

  EXPECT_TRUE(view->SelectMarkup(grandchild, true));
  EXPECT_TRUE(grandchild->IsSelected());
  EXPECT_EQ((std::vector<std::string>{"selected"}), grandchild->calls);
  EXPECT_EQ((std::vector<std::string>{"child-selected"}), child->calls);
  EXPECT_EQ((std::vector<std::string>{"child-selected"}), group->calls);
  // Selecting an already selected markup succeeds but calls no hook.
  EXPECT_TRUE(view->SelectMarkup(grandchild, true));  // no change, no hook
  EXPECT_EQ(1u, grandchild->calls.size());
  EXPECT_EQ(1u, view->GetSelectedMarkups().size());

  view->ClearSelection();
  EXPECT_FALSE(grandchild->IsSelected());
  // Clearing the selection sends the deselect notice up the chain of parents as well.
  EXPECT_EQ("child-deselected", group->calls.back());

  // Removing a selected markup deselects it first.
  view->SelectMarkup(child, true);
  // The log shows child's calls in order: the earlier notices from grandchild, then its own
  // select, then a deselect before the removal hook.
  view->RemoveMarkup(child);
  EXPECT_EQ((std::vector<std::string>{"child-selected", "child-deselected",
                                      "selected", "deselected", "removed"}),
            child->calls);
  EXPECT_FALSE(child->IsSelected());
}

TEST_F(ViewTest, OnlyMarkupsOfTheViewThatAreNotEphemeralAreSelected) {
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  SmartPtr<TestMarkup> outside(new TestMarkup());
  SmartPtr<TestMarkup> ephemeral(new TestMarkup());
  ephemeral->ephemeral = true;
  view->AddMarkup(ephemeral);
  // A markup outside the view, an ephemeral one, or null cannot be selected, and no hook is
  // called.
  EXPECT_FALSE(view->SelectMarkup(outside, true));
  EXPECT_FALSE(view->SelectMarkup(ephemeral, true));
  EXPECT_FALSE(view->SelectMarkup(nullptr, true));
  EXPECT_FALSE(ephemeral->IsSelected());
  EXPECT_TRUE(ephemeral->calls.empty());
}

TEST_F(ViewTest, RedrawRequestsAreCountedAndReachTheCallback) {
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  int calls = 0;
  // The callback receives the view that asked. The count of calls is compared with the request
  // count at the end.
  view->SetRedrawCallback([&](kestk::View& v) {
    EXPECT_EQ(view.Get(), &v);
    ++calls;
  });
  SmartPtr<TestMarkup> markup(new TestMarkup());
  // Not in a holder: nobody to ask.
  markup->NotifyContentChanged();
  EXPECT_EQ(0u, view->GetRedrawRequestCount());

  struct Step {
    const char* what;
    std::function<void()> act;
    uint64_t requests;  // added by the step
  };
  // Each step lists how many requests it adds. A quiet SetContent, a repeated hide, and a change
  // after removal add none.
  const Step kSteps[] = {
      {"add", [&] { view->AddMarkup(markup); }, 1},
      {"content changed", [&] { markup->NotifyContentChanged(); }, 1},
      {"content set quietly",
       [&] { markup->SetContent(new kestmu::MarkupData(), false); }, 0},
      {"content set with redraw",
       [&] { markup->SetContent(new kestmu::MarkupData(), true); }, 1},
      {"hidden", [&] { markup->SetVisibility(false); }, 1},
      {"hidden again", [&] { markup->SetVisibility(false); }, 0},
      {"plane", [&] { markup->SetPlane(kestk::Markup::kPlaneUnder); }, 1},
      {"print condition",
       [&] { markup->SetPrintCondition(kestk::Markup::kNotPrinted); }, 1},
      {"page", [&] { markup->SetPageNum(kestk::Markup::kAllPages); }, 1},
      {"view page", [&] { view->SetCurrentPage(2); }, 1},
      {"scene", [&] { view->SetScene(nullptr); }, 1},
      {"remove", [&] { view->RemoveMarkup(markup); }, 1},
      {"changed after removal", [&] { markup->NotifyContentChanged(); }, 0},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    const uint64_t before = view->GetRedrawRequestCount();
    step.act();
    EXPECT_EQ(step.requests, view->GetRedrawRequestCount() - before);
  }
  // The callback fired once for each counted request.
  EXPECT_EQ(static_cast<int>(view->GetRedrawRequestCount()), calls);
  EXPECT_TRUE(view->NeedsRedraw());
}

TEST_F(ViewTest, LoadedPropertyGroupsAskEveryViewToRedraw) {
  SmartPtr<kestk::Structure> structure(new kestk::Structure());
  SmartPtr<kestk::PropertyGroup> group = structure->AddPropertyGroup("Mass");
  world_->GetMultiRootContainer()->SetPrimaryStructure(structure);
  SmartPtr<kestk::ShapeView> a(new kestk::ShapeView());
  SmartPtr<kestk::DrawingView> b(new kestk::DrawingView());
  SmartPtr<kestk::DrawingView> closed(new kestk::DrawingView());
  closed->Close();

  // The load is queued: no view is asked to redraw until DispatchPending runs it. Closed views are
  // skipped.
  world_->LoadStructureProperties("Mass", nullptr);
  EXPECT_EQ(0u, a->GetRedrawRequestCount());  // not before the load
  world_->DispatchPending();
  EXPECT_TRUE(group->IsLoaded());
  EXPECT_EQ(1u, a->GetRedrawRequestCount());
  EXPECT_EQ(1u, b->GetRedrawRequestCount());
  EXPECT_EQ(0u, closed->GetRedrawRequestCount());

  // A group that does not exist loads nothing and redraws nothing.
  world_->LoadStructureProperties("Nope", nullptr);
  world_->DispatchPending();
  EXPECT_EQ(1u, a->GetRedrawRequestCount());
}

TEST_F(ViewTest, TheWorldAppliesItsPreferencesToEveryMarkup) {
  SmartPtr<kestk::DrawingView> a(new kestk::DrawingView());
  SmartPtr<kestk::ImageView> b(new kestk::ImageView());
  SmartPtr<TestMarkup> m1(new TestMarkup());
  SmartPtr<TestMarkup> m2(new TestMarkup());
  SmartPtr<TestMarkup> m3(new TestMarkup());
  a->AddMarkup(m1);
  a->AddMarkup(m2);
  b->AddMarkup(m3);
  // Every markup in every open view gets the world's current Preferences, exactly once.
  world_->ApplyPreferences();
  for (const auto& m : {m1, m2, m3}) {
    EXPECT_EQ((std::vector<std::string>{"preferences"}), m->calls);
    EXPECT_EQ(world_->GetPreferences(), m->applied);
  }
}

TEST(ViewWithoutWorld, WorksAloneAndNotifiesOnTheCallingThread) {
  // This test has no Host, so no world exists.
  ASSERT_TRUE(kestk::World::GetWorld().IsNull());
  std::vector<std::string> log;
  SmartPtr<kestk::DrawingView> view(new kestk::DrawingView());
  SmartPtr<DrawingLogger> observer(new DrawingLogger("o", &log));
  view->RegisterObserver(observer);
  view->SetWatermarkURL("w.ini", true);
  // Without a world the observer is notified at once, on the calling thread.
  EXPECT_EQ((std::vector<std::string>{"o:watermark"}), log);
  bool enabled = false;
  SmartPtr<kestk::Preferences> preferences(new kestk::Preferences());
  EXPECT_EQ("w.ini", view->GetWatermarkURL(enabled, preferences).str());
  // With no world, the Preferences argument is overwritten with null.
  EXPECT_TRUE(preferences.IsNull());
}

}  // namespace
