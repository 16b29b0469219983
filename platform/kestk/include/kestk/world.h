#ifndef KESTK_WORLD_H_
#define KESTK_WORLD_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dom/managed_object.h"
#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/class_type.h"
#include "kestk/event_queue.h"
#include "kestk/multi_root_container.h"
#include "kestk/preferences.h"
#include "kestk/scene.h"

namespace kestloader {
class PropertyLoaderEvent;
}

namespace kestk {

class View;

// The viewer's world: its event loop on the viewer thread, the documents
// it has open (the multi-root container), the user's preferences and the
// host settings that components read (user name, units).
//
// It is also the manager (dom::ManagedObject) of the observers and events
// that components hand over: between tasks at the top of its loop (never
// inside a task or a semaphore wait) it releases, on the viewer thread,
// the events that have completed or were cancelled and the other objects
// that only it still holds.
//
// The platform's user makes the world on the thread that is to be the
// viewer thread, makes it current, runs its loop, and shuts it down there
// (kestk::Host, kestk/host.h, does all of this with a loader):
//
//   auto world = kestk::World::Create();
//   kestk::World::SetWorld(world);
//   ... world->RunUntil(...) / DispatchPending() ...
//   loader->Shutdown();   // first, so its fetches end (kestloader::Loader)
//   world->Shutdown();    // also makes it no longer current
//
// The last reference should be dropped on the viewer thread after
// Shutdown; dropped elsewhere, the world's pending tasks die on that thread.
//
// Posting and the settings are thread-safe. Dispatching, Shutdown and
// LoadStructureProperties belong to the viewer thread, as do the scenes
// and documents.
class World : public dom::ManagedObject {
 public:
  // Makes a world whose viewer thread is the calling thread, and installs
  // its event queue there as the thread's kplat::WaitPump (replacing the
  // queue of a world made there before), so that a kplat::Semaphore::Wait
  // on the viewer thread keeps dispatching. The world starts with empty
  // preferences and an empty multi-root container.
  static kcore::SmartPtr<World> Create();

  // The current world; null when none is set.
  static kcore::SmartPtr<World> GetWorld();
  // Makes `world` current (null: none). Any thread.
  static void SetWorld(const kcore::SmartPtr<World>& world);

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The event loop.
  //
  // True on the world's viewer thread.
  bool IsViewerThread() const { return queue_->IsOwnerThread(); }
  // Runs `task` later on the viewer thread, after the tasks posted before
  // it; any thread. A task that delivers an event's callbacks is posted
  // under the event's wait key (BaseAsyncEvent::GetWaitKey), so that a
  // semaphore wait for that event on the viewer thread runs it; every other
  // task is posted with key 0 and runs only from the loop. Returns false
  // once the world has shut down: the task is then destroyed on the
  // calling thread without running.
  bool PostTask(std::function<void()> task, kplat::WaitKey key = 0);
  // Runs the oldest pending task; returns false when none is pending or
  // when not called on the viewer thread. Never waits.
  bool DispatchOne();
  // Runs the tasks pending at the call (not those they post); returns how
  // many ran. Viewer thread only.
  size_t DispatchPending();
  // Runs tasks, waiting for new ones, until `done()` is true (checked first
  // and after every task) or `timeout_ms` milliseconds have passed (0: no
  // limit). Returns the last answer of `done()`. Viewer thread only;
  // returns false at once elsewhere.
  bool RunUntil(const std::function<bool()>& done, unsigned timeout_ms = 0);
  // The queue itself, for waits and counts.
  EventQueue& GetEventQueue() const { return *queue_; }

  // Ends the world, on the viewer thread: runs the tasks pending now,
  // cancels and releases every object it manages, drops the tasks posted
  // since (later posts are refused), removes its queue as the thread's wait
  // pump, and stops being the current world. Idempotent; does nothing on
  // another thread.
  void Shutdown();
  bool IsShutDown() const;

  // The host settings.
  //
  // The viewer preferences; never null (an empty set at first).
  kcore::SmartPtr<Preferences> GetPreferences() const;
  // Replaces them; null is ignored. The markups of the views hear of the
  // new preferences only through ApplyPreferences.
  void SetPreferences(const kcore::SmartPtr<Preferences>& preferences);
  // Applies the preferences to the markups of every view of the world
  // (View::ApplyPreferences with GetPreferences()), as the viewer does
  // when its user has changed them. Viewer thread.
  void ApplyPreferences();

  // The name of the current user: the one set, or else the login name of
  // the process's user (empty when it cannot be found).
  kcore::Symbol GetUserName() const;
  // Sets the user name; empty restores the login name.
  void SetUserName(const kcore::Symbol& name);

  // The length unit in force (a kgeom::LengthUnit value) for `scene`;
  // every scene has the world's setting, kgeom::LengthUnit::UNKNOWN by
  // default. `scene` may be null.
  unsigned char GetActiveUnits(const kcore::SmartPtr<Scene>& scene) const;
  void SetActiveUnits(unsigned char unit);

  // The default length unit for scenes of class `type`: the unit set for
  // that class or, failing that, for the nearest class it derives from;
  // with none set, kgeom::LengthUnit::MILLIMETER for 3D shape scenes
  // (ShapeScene and classes derived from it) and UNKNOWN for the others.
  unsigned char GetDefaultUnits(const ClassType& type) const;
  void SetDefaultUnits(const ClassType& type, unsigned char unit);

  // The documents.
  //
  // The structures of the open documents; never null.
  kcore::SmartPtr<MultiRootContainer> GetMultiRootContainer() const {
    return container_;
  }

  // The views.
  //
  // A view joins the world that is current when it is made and leaves it
  // when it is closed or destroyed (View calls these). The world holds no
  // reference to its views. Viewer thread.
  void AddView(View* view);
  void RemoveView(View* view);
  // The views of the world now, in the order they joined.
  std::vector<View*> GetViews() const;
  bool HasView(const View* view) const;
  // Asks every view to redraw (View::RequestRedraw).
  void RequestRedrawOfAllViews();

  // Loads the property group `group` of the primary structure
  // asynchronously, on the viewer thread. When the load completes (later,
  // from the event loop) the group is marked loaded, its properties become
  // readable, `event` (may be null) completes with success, and every view
  // is asked to redraw so that texts showing the properties are drawn
  // again. When the
  // primary structure has no such group, or there is no primary structure,
  // `event` completes with failure and nothing is loaded. The world holds
  // `event` until then. A group loaded already completes the same way,
  // with success. After Shutdown nothing is loaded and `event` never
  // completes. Viewer thread.
  void LoadStructureProperties(const kcore::Symbol& group,
                               kestloader::PropertyLoaderEvent* event);

  // "World".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~World() override;

 private:
  World();
  void ShutdownOnViewerThread();
  // Releases the finished managed objects when at the top of the loop.
  void SweepIfAtTop();

  // Shared with the viewer thread's wait-pump binding, which may outlive
  // the world.
  const std::shared_ptr<EventQueue> queue_;
  const kcore::SmartPtr<MultiRootContainer> container_;

  mutable std::mutex mu_;
  bool shut_down_ = false;                           // guarded by mu_
  kcore::SmartPtr<Preferences> preferences_;         // guarded by mu_
  kcore::Symbol user_name_;                          // guarded by mu_
  unsigned char active_units_;                       // guarded by mu_
  std::map<unsigned, unsigned char> default_units_;  // guarded by mu_
  std::vector<View*> views_;  // guarded by mu_; not owned (views leave)
};

}  // namespace kestk

#endif  // KESTK_WORLD_H_
