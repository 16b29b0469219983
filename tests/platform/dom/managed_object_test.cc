/*
 * Checks how a dom::ManagedObject acting as a manager takes references to other managed objects
 * and lets them go. ManageObject accepts each object once. ReleaseFinishedObjects destroys only
 * the objects whose sole remaining holder is the manager and that report themselves finished.
 * Dropping the manager notifies each held object before releasing it. The last tests check that
 * objects handed over from inside a destructor during a release are still picked up, and that
 * objects can be handed over from several threads at once. Destruction counts are collected
 * through the pointers that Tracked, Relay and Counted keep.
 */
#include "dom/managed_object.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"

namespace {

// Its destructor is protected, so it can only be destroyed by dropping the last reference; each
// destruction adds one to the caller's counter.
class Tracked : public dom::ManagedObject {
 public:
  explicit Tracked(int* destroyed) : destroyed_(destroyed) {}
  int shutdowns = 0;
  void OnManagerShutdown() override { ++shutdowns; }

 protected:
  ~Tracked() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Finished when told so, whoever else holds it.
class Flagged : public Tracked {
 public:
  using Tracked::Tracked;
  bool finished = false;
  // Lets a test decide when a sweep may release the object, separately from who still holds it.
  bool IsManagementFinished() const override { return finished; }
};

// Adds nothing, so the manager side under test is dom::ManagedObject's own.
class Manager : public dom::ManagedObject {};

TEST(ManagedObjectTest, RefusesNullSelfAndDuplicates) {
  kcore::SmartPtr<Manager> manager(new Manager());
  int destroyed = 0;
  kcore::SmartPtr<Tracked> object(new Tracked(&destroyed));
  EXPECT_FALSE(manager->ManageObject(nullptr));
  // The manager itself is refused, and so is a second hand-over of the same object, which leaves
  // the count at 1.
  EXPECT_FALSE(manager->ManageObject(manager));
  EXPECT_TRUE(manager->ManageObject(object));
  EXPECT_FALSE(manager->ManageObject(object));
  EXPECT_EQ(1u, manager->GetManagedObjectCount());
  EXPECT_TRUE(manager->IsManaging(object.Get()));
  // The class name reported is the base's, not "Manager".
  EXPECT_EQ("ManagedObject", manager->GetObjectClass().str());
}

TEST(ManagedObjectTest, KeepsAnObjectAliveUntilOnlyTheManagerHoldsIt) {
  kcore::SmartPtr<Manager> manager(new Manager());
  int destroyed = 0;
  Tracked* raw = new Tracked(&destroyed);
  kcore::SmartPtr<Tracked> user(raw);
  manager->ManageObject(user);

  // The sweep returns how many objects it released; none here, since `user` still holds a
  // reference.
  EXPECT_EQ(0u, manager->ReleaseFinishedObjects());  // the user holds it
  user = nullptr;
  EXPECT_EQ(0, destroyed);  // handed over: still alive
  EXPECT_TRUE(manager->IsManaging(raw));
  // Only the manager's reference is left, so this sweep drops it and the object is destroyed.
  EXPECT_EQ(1u, manager->ReleaseFinishedObjects());
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(0u, manager->GetManagedObjectCount());
}

TEST(ManagedObjectTest, AnObjectMayDecideWhenItIsFinished) {
  kcore::SmartPtr<Manager> manager(new Manager());
  int destroyed = 0;
  kcore::SmartPtr<Flagged> object(new Flagged(&destroyed));
  Flagged* raw = object.Get();
  manager->ManageObject(object);
  object = nullptr;
  // Only the manager holds it, but it is not finished.
  EXPECT_EQ(0u, manager->ReleaseFinishedObjects());
  EXPECT_EQ(0, destroyed);
  raw->finished = true;
  EXPECT_EQ(1u, manager->ReleaseFinishedObjects());
  EXPECT_EQ(1, destroyed);
}

TEST(ManagedObjectTest, ReleasingAllTellsEachObjectFirst) {
  int destroyed = 0;
  kcore::SmartPtr<Tracked> kept(new Tracked(&destroyed));
  {
    kcore::SmartPtr<Manager> manager(new Manager());
    manager->ManageObject(kept);
    // The manager holds the only reference to this one, so it dies with the manager; `kept`
    // outlives it.
    manager->ManageObject(new Flagged(&destroyed));
  }  // the manager dies and lets go of both
  // Only the Flagged object was destroyed; `kept` was told of the shutdown once and is left with
  // just the test's reference.
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(1, kept->shutdowns);
  EXPECT_EQ(1, kept->GetRefCount());
}

// Hands a new object to its manager while it is being destroyed.
class Relay : public dom::ManagedObject {
 public:
  Relay(Manager* manager, int* destroyed, int depth)
      : manager_(manager), destroyed_(destroyed), depth_(depth) {}

 protected:
  // Each destruction hands a Relay one level shallower to the manager; depth 3 gives a chain of 3,
  // 2, 1 and 0.
  ~Relay() override {
    ++*destroyed_;
    if (depth_ > 0)
      manager_->ManageObject(new Relay(manager_, destroyed_, depth_ - 1));
  }

 private:
  Manager* manager_;
  int* destroyed_;
  int depth_;
};

TEST(ManagedObjectTest, ObjectsHandedOverWhileReleasingAreReleasedToo) {
  int destroyed = 0;
  kcore::SmartPtr<Manager> manager(new Manager());
  manager->ManageObject(new Relay(manager.Get(), &destroyed, 3));
  manager->ReleaseAllManagedObjects();
  // The four objects of the depth-3 chain were all destroyed by the single release.
  EXPECT_EQ(4, destroyed);
  EXPECT_EQ(0u, manager->GetManagedObjectCount());
  // A sweep that destroys one runs its destructor outside the lock.
  manager->ManageObject(new Relay(manager.Get(), &destroyed, 1));
  // The sweep releases the depth-1 Relay (5 destroyed), and its destructor then adds a depth-0
  // one, which stays managed.
  EXPECT_EQ(1u, manager->ReleaseFinishedObjects());
  EXPECT_EQ(5, destroyed);
  EXPECT_EQ(1u, manager->GetManagedObjectCount());
}

TEST(ManagedObjectTest, TakesObjectsFromManyThreads) {
  kcore::SmartPtr<Manager> manager(new Manager());
  // Atomic, because sweeps on different threads run the destructors.
  std::atomic<int> destroyed{0};
  class Counted : public dom::ManagedObject {
   public:
    explicit Counted(std::atomic<int>* destroyed) : destroyed_(destroyed) {}

   protected:
    ~Counted() override { ++*destroyed_; }

   private:
    std::atomic<int>* destroyed_;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        manager->ManageObject(new Counted(&destroyed));
        // Sweeps at i = 0, 50, 100 and 150, so each thread sweeps four times while the other
        // threads are still adding.
        if (i % 50 == 0) manager->ReleaseFinishedObjects();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  manager->ReleaseFinishedObjects();
  // 4 threads times 200 objects; the last sweep, after the joins, finds every object held only by
  // the manager.
  EXPECT_EQ(800, destroyed.load());
  EXPECT_EQ(0u, manager->GetManagedObjectCount());
}

}  // namespace
