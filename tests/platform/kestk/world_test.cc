/*
 * Tests for the viewer-thread world: its task queue, the wait pump it installs for its thread, the
 * lifetime of the async events it manages, shutdown, and its user, unit and preference settings.
 * Each WorldTest makes a fresh world in SetUp and sets it as the current one, then shuts it down
 * in TearDown, so a test that calls Shutdown itself gets a second call. The Event subclass records
 * how many times it completed, on which thread, and on which thread it died. CompleteLater posts
 * an event's completion from a worker thread, keyed with the event's wait key, so that a
 * viewer-thread semaphore wait can pick out that one task and run it.
 */
#include "kestk/world.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestk/base_async_event.h"
#include "kestk/drawing_scene.h"
#include "kestk/shape_scene.h"
#include "kgeom/length_unit.h"
#include "kplat/semaphore.h"

namespace {

using kcore::SmartPtr;

// Records its completion and the thread of each callback and of its death.
class Event : public kestk::BaseAsyncEvent {
 public:
  // When died_on is not null, the destructor writes the destroying thread's id there, so the
  // pointee must outlive the event.
  explicit Event(std::thread::id* died_on = nullptr) : died_on_(died_on) {}
  int completions = 0;
  EventStatus status = kFailure;
  std::thread::id completed_on;
  // Semaphore that OnComplete signals; while it is null, completion signals nothing.
  kplat::Semaphore* signal = nullptr;

  // The completion will signal `semaphore`, which a viewer-thread wait may
  // be waiting on.
  void SignalOnCompletion(kplat::Semaphore* semaphore) {
    signal = semaphore;
    SetWaitingSemaphore(*semaphore);
  }

 protected:
  // The destructor is protected, so an Event can only die when its last reference is released,
  // never through a direct delete.
  ~Event() override {
    if (died_on_ != nullptr) *died_on_ = std::this_thread::get_id();
  }
  // This runs on whichever thread calls Complete. In these tests that is the viewer thread,
  // because completions arrive as posted tasks. The fields are set before the signal so that a
  // woken waiter reads the final values.
  void OnComplete(EventStatus s) override {
    ++completions;
    status = s;
    completed_on = std::this_thread::get_id();
    if (signal != nullptr) signal->Signal();
  }

 private:
  std::thread::id* died_on_;
};

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = kestk::World::Create();
    kestk::World::SetWorld(world_);
  }
  // Shutdown clears the current world and the thread's wait pump (see the shutdown test), so the
  // next test starts with neither.
  void TearDown() override { world_->Shutdown(); }

  // Completes `event` from another thread through the queue, as the loader
  // does, after `delay`.
  std::thread CompleteLater(SmartPtr<Event> event,
                            std::chrono::milliseconds delay) {
    // The thread captures its own reference to the world instead of reading the fixture member
    // from another thread.
    SmartPtr<kestk::World> world = world_;
    return std::thread([world, event, delay]() mutable {
      std::this_thread::sleep_for(delay);
      // The task posted under this key is the only one that a wait on the matching semaphore will
      // run early.
      const kplat::WaitKey key = event->GetWaitKey();
      world->PostTask(
          [event] { event->Complete(kestk::BaseAsyncEvent::kSuccess); }, key);
      // Dropping the worker's reference here leaves the queued task holding it, so the worker
      // never makes the last release. The death-thread check in the release test relies on this.
      event = nullptr;  // released on the viewer thread by the task
    });
  }

  SmartPtr<kestk::World> world_;
};

TEST_F(WorldTest, IsCurrentAndThePumpOfItsThread) {
  EXPECT_EQ(world_.Get(), kestk::World::GetWorld().Get());
  EXPECT_EQ(&world_->GetEventQueue(), kplat::GetThreadWaitPump());
  EXPECT_TRUE(world_->IsViewerThread());
  EXPECT_EQ("World", world_->GetObjectClass().str());
  bool on_viewer = true;
  // on_viewer starts true, so the check below passes only if the worker really wrote false. With
  // the queue empty, dispatching off the viewer thread reports that nothing ran.
  std::thread([&] {
    on_viewer = world_->IsViewerThread();
    EXPECT_FALSE(world_->DispatchOne());
    EXPECT_EQ(0u, world_->DispatchPending());
  }).join();
  EXPECT_FALSE(on_viewer);
}

// Only the order within each poster is checked; tasks from different threads may interleave.
TEST_F(WorldTest, RunsTasksFromManyThreadsInOrderOnTheViewerThread) {
  constexpr int kThreads = 4;
  constexpr int kTasks = 500;
  std::map<int, std::vector<int>> seen;  // viewer thread only
  int ran = 0;                           // viewer thread only
  std::atomic<int> off_thread{0};
  const std::thread::id viewer = std::this_thread::get_id();
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        world_->PostTask([&, t, i] {
          if (std::this_thread::get_id() != viewer) ++off_thread;
          seen[t].push_back(i);
          ++ran;
        });
      }
    });
  }
  // 4 × 500 = 2000 tasks. ran is touched only on the viewer thread, so the predicate needs no
  // lock. Posters are joined afterwards because tasks can run while posting continues.
  EXPECT_TRUE(world_->RunUntil([&] { return ran == kThreads * kTasks; }));
  for (std::thread& p : posters) p.join();
  EXPECT_EQ(0, off_thread.load());
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(static_cast<size_t>(kTasks), seen[t].size());
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(i, seen[t][i]);
  }
}

TEST_F(WorldTest, DispatchPendingLeavesTasksPostedMeanwhile) {
  std::vector<int> order;
  world_->PostTask([&] {
    order.push_back(1);
    world_->PostTask([&] { order.push_back(3); });
  });
  world_->PostTask([&] { order.push_back(2); });
  // DispatchPending runs only the tasks queued when it began, here 1 and 2. Task 3, posted by task
  // 1, waits for the next DispatchOne, after which the queue is empty.
  EXPECT_EQ(2u, world_->DispatchPending());
  EXPECT_EQ((std::vector<int>{1, 2}), order);
  EXPECT_TRUE(world_->DispatchOne());
  EXPECT_FALSE(world_->DispatchOne());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
}

TEST_F(WorldTest, RunUntilGivesUpAtItsTimeout) {
  // Nothing can make the predicate true, so the call ends at its limit and returns false.
  EXPECT_FALSE(world_->RunUntil([] { return false; }, 30));
  bool posted = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    world_->PostTask([&] { posted = true; });
  });
  // The predicate turns true through a task posted 20 ms later from another thread. RunUntil must
  // wake for it, and the large limit only bounds a hang.
  EXPECT_TRUE(world_->RunUntil([&] { return posted; }, 10000));
  poster.join();
}

// A viewer-thread wait for a completion that the queue itself delivers.
TEST_F(WorldTest, SemaphoreWaitOnTheViewerThreadKeepsDispatching) {
  // The wait is run both at the top level and inside a dispatched task, where the dispatch it does
  // is reentrant.
  for (bool inside_task : {false, true}) {
    SCOPED_TRACE(inside_task ? "inside a task" : "at the top");
    kplat::Semaphore semaphore(0);
    SmartPtr<Event> event(new Event());
    event->SignalOnCompletion(&semaphore);
    bool waited = false;
    auto wait = [&] {
      std::thread completer =
          CompleteLater(event, std::chrono::milliseconds(20));
      // The completion is a queued task that only the viewer thread can run. If this wait did not
      // dispatch it, the wait would never end. Wait(0) does not return at once here, since waited
      // must end up true.
      waited = semaphore.Wait(0);
      completer.join();
    };
    if (inside_task) {
      world_->PostTask(wait);
      world_->DispatchOne();
    } else {
      wait();
    }
    EXPECT_TRUE(waited);
    EXPECT_EQ(1, event->completions);
    // Completion on this thread shows that the wait itself dispatched the task.
    EXPECT_EQ(std::this_thread::get_id(), event->completed_on);
  }
}

TEST_F(WorldTest, SemaphoreWaitWithATimeoutEndsOnTheViewerThread) {
  kplat::Semaphore semaphore(0);
  // Nothing has been posted, so the timed wait expires.
  EXPECT_FALSE(semaphore.Wait(30));
  // The keyed signal is posted by the viewer thread itself before the wait, and the wait must run
  // it to return.
  world_->PostTask([&] { semaphore.Signal(); }, semaphore.GetWaitKey());
  EXPECT_TRUE(semaphore.Wait(10000));
}

// The wait runs its own completion and nothing else: work queued before or
// during it (a watermark change, a redraw, another event's completion)
// runs afterwards, in the order it was posted.
TEST_F(WorldTest, SemaphoreWaitOnTheViewerThreadRunsOnlyItsOwnCompletion) {
  for (bool inside_task : {false, true}) {
    SCOPED_TRACE(inside_task ? "inside a task" : "at the top");
    std::vector<std::string> ran;
    kplat::Semaphore semaphore(0);
    kplat::Semaphore other(0);
    SmartPtr<Event> awaited(new Event());
    awaited->SignalOnCompletion(&semaphore);
    SmartPtr<Event> unrelated(new Event());
    unrelated->SignalOnCompletion(&other);
    auto wait = [&] {
      world_->PostTask([&] { ran.push_back("before"); });
      std::thread during([&] {
        world_->PostTask([&] { ran.push_back("during"); });
        // This task is keyed too, but with the other semaphore's key, so this wait must leave it
        // queued.
        world_->PostTask(
            [&] {
              unrelated->Complete(kestk::BaseAsyncEvent::kSuccess);
              ran.push_back("other wait's completion");
            },
            other.GetWaitKey());
        world_->PostTask(
            [&] {
              awaited->Complete(kestk::BaseAsyncEvent::kSuccess);
              ran.push_back("completion");
            },
            semaphore.GetWaitKey());
      });
      EXPECT_TRUE(semaphore.Wait(10000));
      during.join();
      ran.push_back("returned");
    };
    if (inside_task) {
      world_->PostTask(wait);
      // DispatchOne runs the wait task, so the semaphore wait happens one dispatch level deep.
      world_->DispatchOne();
    } else {
      wait();
    }
    // The tasks the wait skipped now run in posting order: "before" (posted before the wait), then
    // the three from the during thread, in the order that thread posted them.
    world_->DispatchPending();
    const std::vector<std::string> want = {"completion", "returned", "before",
                                           "during", "other wait's completion"};
    EXPECT_EQ(want, ran);
  }
}

TEST_F(WorldTest, ReleasesCompletedEventsAtTheTopOfTheLoopOnly) {
  std::thread::id died_on;
  Event* raw = new Event(&died_on);
  // raw has no SmartPtr of its own, so the world's reference is the only lasting one.
  // CompleteLater holds it only briefly.
  world_->ManageObject(raw);  // only the world holds it
  kplat::Semaphore semaphore(0);
  raw->SignalOnCompletion(&semaphore);

  bool alive_after_wait = false;
  world_->PostTask([&] {
    // Completed inside this task's wait: the caller may still read it.
    std::thread completer = CompleteLater(raw, std::chrono::milliseconds(10));
    semaphore.Wait(0);
    completer.join();
    // The completed event must still be managed and alive inside the task that waited on it.
    alive_after_wait = world_->IsManaging(raw) && raw->completions == 1;
  });
  world_->DispatchOne();
  EXPECT_TRUE(alive_after_wait);
  // Released once the loop is back at the top, on the viewer thread.
  EXPECT_EQ(0u, world_->GetManagedObjectCount());
  EXPECT_EQ(std::this_thread::get_id(), died_on);
}

TEST_F(WorldTest, KeepsPendingEventsThatNobodyElseHolds) {
  Event* pending = new Event();
  world_->ManageObject(pending);
  // The empty tasks only give the loop a top-level pass. A still-pending event survives that pass,
  // while a cancelled one is released on the next.
  world_->PostTask([] {});
  world_->DispatchPending();
  EXPECT_TRUE(world_->IsManaging(pending));
  pending->Cancel();
  world_->PostTask([] {});
  world_->DispatchPending();
  EXPECT_EQ(0u, world_->GetManagedObjectCount());
}

TEST_F(WorldTest, ShutdownDeliversPendingCancelsTheRestAndRefusesPosts) {
  SmartPtr<Event> delivered(new Event());
  SmartPtr<Event> never(new Event());
  // The test's own references keep both events readable after Shutdown drops the world's.
  world_->ManageObject(delivered);
  world_->ManageObject(never);
  world_->PostTask(
      [delivered] { delivered->Complete(kestk::BaseAsyncEvent::kSuccess); });

  // Shutdown runs the queued completion, cancels the event still pending, empties the managed set,
  // and clears the current world and the thread pump. After that, posts are refused, dispatch runs
  // nothing, and a cancelled event cannot complete.
  world_->Shutdown();
  EXPECT_EQ(1, delivered->completions);
  EXPECT_TRUE(never->IsCancelled());
  EXPECT_EQ(0u, world_->GetManagedObjectCount());
  EXPECT_TRUE(world_->IsShutDown());
  EXPECT_TRUE(kestk::World::GetWorld().IsNull());
  EXPECT_EQ(nullptr, kplat::GetThreadWaitPump());
  bool ran = false;
  EXPECT_FALSE(world_->PostTask([&] { ran = true; }));
  EXPECT_FALSE(world_->DispatchOne());
  EXPECT_FALSE(ran);
  EXPECT_FALSE(never->Complete(kestk::BaseAsyncEvent::kSuccess));
  EXPECT_EQ(0, never->completions);
}

TEST_F(WorldTest, AWorldDroppedElsewhereLeavesAValidPump) {
  // Creating this world makes its queue the thread's pump, in place of the fixture world's.
  SmartPtr<kestk::World> other = kestk::World::Create();
  kplat::WaitPump* pump = kplat::GetThreadWaitPump();
  EXPECT_EQ(&other->GetEventQueue(), pump);
  std::thread([&] { other = nullptr; }).join();  // dies off its thread
  // The pump this thread waits with still works.
  kplat::Semaphore semaphore(1);
  // A count of 1 is taken at once, and the next timed wait expires. Both waits go through the pump
  // that was installed before the world was dropped.
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_FALSE(semaphore.Wait(10));
  // A world made and shut down here removes the stale pump.
  kestk::World::Create()->Shutdown();
  EXPECT_EQ(nullptr, kplat::GetThreadWaitPump());
}

TEST(BaseAsyncEventTest, CompletesOnceAndNeverAfterCancel) {
  SmartPtr<Event> event(new Event());
  EXPECT_TRUE(event->IsPending());
  // Status reads kFailure until a completion sets it.
  EXPECT_EQ(kestk::BaseAsyncEvent::kFailure, event->GetStatus());
  EXPECT_TRUE(event->Complete(kestk::BaseAsyncEvent::kSuccess));
  // Only the first Complete or Cancel takes effect, and each later call returns false.
  EXPECT_FALSE(event->Complete(kestk::BaseAsyncEvent::kFailure));
  EXPECT_FALSE(event->Cancel());
  EXPECT_EQ(1, event->completions);
  EXPECT_EQ(kestk::BaseAsyncEvent::kSuccess, event->GetStatus());

  SmartPtr<Event> cancelled(new Event());
  EXPECT_TRUE(cancelled->Cancel());
  EXPECT_FALSE(cancelled->Cancel());
  EXPECT_FALSE(cancelled->Complete(kestk::BaseAsyncEvent::kSuccess));
  EXPECT_EQ(0, cancelled->completions);
  EXPECT_TRUE(cancelled->IsCancelled());
  // The class name is BaseAsyncEvent even for this subclass.
  EXPECT_EQ("BaseAsyncEvent", cancelled->GetObjectClass().str());
}

TEST(BaseAsyncEventTest, CancelRacingCompleteGivesOneOutcome) {
  // 200 rounds of Cancel racing Complete: exactly one of them must win each time, and completions
  // must match the winner.
  for (int round = 0; round < 200; ++round) {
    SmartPtr<Event> event(new Event());
    std::thread canceller([&] { event->Cancel(); });
    const bool completed = event->Complete(kestk::BaseAsyncEvent::kSuccess);
    canceller.join();
    ASSERT_EQ(completed, event->IsCompleted());
    ASSERT_EQ(!completed, event->IsCancelled());
    ASSERT_EQ(completed ? 1 : 0, event->completions);
  }
}

TEST_F(WorldTest, UserNameDefaultsToTheLoginName) {
  // The login name is captured before any name is set. Setting the empty string then restores it.
  const kcore::Symbol login = world_->GetUserName();
  world_->SetUserName("Ada");
  EXPECT_EQ("Ada", world_->GetUserName().str());
  world_->SetUserName("");
  EXPECT_EQ(login, world_->GetUserName());
}

TEST_F(WorldTest, UnitsComeFromSettingsWithDefaults) {
  SmartPtr<kestk::Scene> scene(new kestk::ShapeScene());
  // With no setting, active units are UNKNOWN, even for a null scene. After SetActiveUnits, the
  // scene reports INCH.
  EXPECT_EQ(kgeom::LengthUnit::UNKNOWN, world_->GetActiveUnits(scene));
  EXPECT_EQ(kgeom::LengthUnit::UNKNOWN, world_->GetActiveUnits(nullptr));
  world_->SetActiveUnits(kgeom::LengthUnit::INCH);
  EXPECT_EQ(kgeom::LengthUnit::INCH, world_->GetActiveUnits(scene));

  struct Case {
    const char* name;
    const kestk::ClassType& type;
    unsigned char want;
  };
  // A ClassType rebuilt from the id alone must look up the same defaults as the static one.
  const kestk::ClassType shape_by_id(kestk::ShapeScene::CLASS_TYPE.GetId());
  const Case kDefaults[] = {
      {"shape", kestk::ShapeScene::CLASS_TYPE, kgeom::LengthUnit::MILLIMETER},
      {"shape by id", shape_by_id, kgeom::LengthUnit::MILLIMETER},
      {"drawing", kestk::DrawingScene::CLASS_TYPE, kgeom::LengthUnit::UNKNOWN},
      {"scene", kestk::Scene::CLASS_TYPE, kgeom::LengthUnit::UNKNOWN},
  };
  for (const Case& c : kDefaults) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, world_->GetDefaultUnits(c.type));
  }
  // A setting for a class applies to the classes derived from it, unless
  // one of those has its own.
  world_->SetDefaultUnits(kestk::Scene::CLASS_TYPE, kgeom::LengthUnit::METER);
  world_->SetDefaultUnits(kestk::ShapeScene::CLASS_TYPE,
                          kgeom::LengthUnit::FOOT);
  EXPECT_EQ(kgeom::LengthUnit::METER,
            world_->GetDefaultUnits(kestk::DrawingScene::CLASS_TYPE));
  EXPECT_EQ(kgeom::LengthUnit::FOOT,
            world_->GetDefaultUnits(kestk::ShapeScene::CLASS_TYPE));
}

TEST_F(WorldTest, PreferencesAreNeverNull) {
  ASSERT_TRUE(world_->GetPreferences());
  SmartPtr<kestk::Preferences> mine(new kestk::Preferences());
  world_->SetPreferences(mine);
  // A null argument is ignored, so the last non-null preferences stay in place.
  world_->SetPreferences(nullptr);
  EXPECT_EQ(mine.Get(), world_->GetPreferences().Get());
}

}  // namespace
