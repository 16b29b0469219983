/*
 * A World owns an event queue for tasks, the preferences, the user name, length units and the list
 * of live views. Views register themselves by raw pointer. Create binds the queue as the creating
 * thread's wait pump. RunUntil and DispatchPending run tasks only on the viewer thread, and
 * release finished objects when back at the top level. Shutdown dispatches what is pending,
 * releases managed objects, closes the queue and unbinds the pump. mu_ guards the fields that
 * other threads read.
 */
#include "kestk/world.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "current_object.h"
#include "kestk/shape_scene.h"
#include "kestk/view.h"
#include "kestloader/property_loader_event.h"
#include "kgeom/length_unit.h"
#include "kplat/environment.h"
#include "kplat/semaphore.h"

namespace kestk {
namespace {

// The queue installed as this thread's wait pump. Held here, not only by
// its world, so that the pump stays valid even if the world dies on
// another thread without shutting down.
thread_local std::shared_ptr<EventQueue> tls_pump_queue;

void BindPump(const std::shared_ptr<EventQueue>& queue) {
  // The thread-local reference keeps the pump's queue alive after the world is gone.
  tls_pump_queue = queue;
  kplat::SetThreadWaitPump(queue.get());
}

void UnbindPump(const EventQueue* queue) {
  // A pump bound by another world is left alone.
  if (tls_pump_queue.get() != queue) return;
  kplat::SetThreadWaitPump(nullptr);
  tls_pump_queue.reset();
}

std::string LoginName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 when there is no limit, so 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pwd;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pwd, buf.data(), buf.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr &&
      found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  // Without a password entry the environment is tried, and the result is empty if neither variable
  // is set.
  for (const char* name : {"LOGNAME", "USER"}) {
    std::string value = kplat::Environment::Get(name);
    if (!value.empty()) return value;
  }
  return {};
}

// Wait slices of RunUntil, so that a deadline far away never overflows.
constexpr std::chrono::milliseconds kWaitSlice(50);

}  // namespace

kcore::SmartPtr<World> World::Create() {
  kcore::SmartPtr<World> world(new World());
  BindPump(world->queue_);
  return world;
}

kcore::SmartPtr<World> World::GetWorld() {
  return CurrentObject<World>::Of().Get();
}

void World::SetWorld(const kcore::SmartPtr<World>& world) {
  CurrentObject<World>::Of().Set(world);
}

World::World()
    : queue_(std::make_shared<EventQueue>()),
      container_(new MultiRootContainer()),
      preferences_(new Preferences()),
      active_units_(kgeom::LengthUnit::UNKNOWN) {}

World::~World() {
  // On the viewer thread this is a full shutdown, which does nothing when one has already run.
  if (IsViewerThread()) {
    ShutdownOnViewerThread();
  } else {
    // Misuse (the last reference dropped elsewhere without Shutdown): the
    // pending tasks die here; the viewer thread's pump binding keeps the
    // queue itself valid.
    queue_->Close();
  }
}

bool World::PostTask(std::function<void()> task, kplat::WaitKey key) {
  return queue_->Post(std::move(task), key);
}

void World::SweepIfAtTop() {
  // Finished objects are released only outside nested dispatches.
  if (queue_->GetDepth() == 0) ReleaseFinishedObjects();
}

bool World::DispatchOne() {
  if (!queue_->DispatchOne()) return false;
  SweepIfAtTop();
  return true;
}

size_t World::DispatchPending() {
  if (!IsViewerThread()) return 0;
  // Only tasks pending at the start run. Example: with 3 pending where the first posts another, 3
  // run and the new one waits.
  const size_t pending = queue_->GetPendingCount();
  size_t ran = 0;
  while (ran < pending && DispatchOne()) ++ran;
  return ran;
}

bool World::RunUntil(const std::function<bool()>& done, unsigned timeout_ms) {
  // Other threads get false at once. A timeout of 0 means no limit.
  if (!IsViewerThread()) return false;
  using Clock = EventQueue::Clock;
  const bool limited = timeout_ms != 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (DispatchOne()) continue;
    const Clock::time_point now = Clock::now();
    // At the deadline, done() is checked one last time.
    if (limited && now >= deadline) return done();
    Clock::time_point until = now + kWaitSlice;
    if (limited) until = std::min(until, deadline);
    // Each wait is at most 50 ms, and it ends early when a task arrives.
    queue_->WaitForTask(until);
  }
}

void World::Shutdown() {
  if (!IsViewerThread()) return;
  // Stopping being current may drop the last other reference.
  kcore::SmartPtr<World> keep(this);
  ShutdownOnViewerThread();
  // Clear only removes the current world if it is this one.
  CurrentObject<World>::Of().Clear(this);
}

void World::ShutdownOnViewerThread() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The flag makes a second shutdown do nothing.
    if (shut_down_) return;
    shut_down_ = true;
  }
  // Completions already delivered reach their events.
  DispatchPending();
  // Pending events are cancelled: nothing will complete them any more.
  ReleaseAllManagedObjects();
  queue_->Close();
  UnbindPump(queue_.get());
}

bool World::IsShutDown() const {
  std::lock_guard<std::mutex> lock(mu_);
  return shut_down_;
}

kcore::SmartPtr<Preferences> World::GetPreferences() const {
  std::lock_guard<std::mutex> lock(mu_);
  return preferences_;
}

void World::SetPreferences(const kcore::SmartPtr<Preferences>& preferences) {
  if (!preferences) return;
  kcore::SmartPtr<Preferences> previous;
  // previous is declared before the lock, so the old preferences are destroyed after the lock is
  // released.
  std::lock_guard<std::mutex> lock(mu_);
  previous = std::move(preferences_);
  preferences_ = preferences;
}

void World::ApplyPreferences() {
  const kcore::SmartPtr<Preferences> preferences = GetPreferences();
  // GetViews returns a copy, so views may leave during the loop.
  for (View* view : GetViews()) {
    // A view that left meanwhile (a markup's hook closed it) is skipped.
    if (!HasView(view)) continue;
    // Held through the call, which may drop the last other reference.
    const kcore::SmartPtr<View> held(view);
    held->ApplyPreferences(preferences);
  }
}

void World::AddView(View* view) {
  if (view == nullptr) return;
  std::lock_guard<std::mutex> lock(mu_);
  // Duplicates and null are ignored.
  if (std::find(views_.begin(), views_.end(), view) == views_.end())
    views_.push_back(view);
}

void World::RemoveView(View* view) {
  std::lock_guard<std::mutex> lock(mu_);
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

std::vector<View*> World::GetViews() const {
  std::lock_guard<std::mutex> lock(mu_);
  return views_;
}

bool World::HasView(const View* view) const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::find(views_.begin(), views_.end(), view) != views_.end();
}

void World::RequestRedrawOfAllViews() {
  for (View* view : GetViews()) {
    if (!HasView(view)) continue;
    const kcore::SmartPtr<View> held(view);
    held->RequestRedraw();
  }
}

kcore::Symbol World::GetUserName() const {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!user_name_.empty()) return user_name_;
  }
  // The login name is looked up again on every call, since it is never stored.
  return kcore::Symbol(LoginName());
}

void World::SetUserName(const kcore::Symbol& name) {
  std::lock_guard<std::mutex> lock(mu_);
  user_name_ = name;
}

// The scene is ignored: one active unit applies to everything.
unsigned char World::GetActiveUnits(
    const kcore::SmartPtr<Scene>& /*scene*/) const {
  std::lock_guard<std::mutex> lock(mu_);
  return active_units_;
}

void World::SetActiveUnits(unsigned char unit) {
  std::lock_guard<std::mutex> lock(mu_);
  active_units_ = unit;
}

unsigned char World::GetDefaultUnits(const ClassType& type) const {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The nearest setting in the class chain wins. Example: a unit set for View applies to
    // DocumentView when DocumentView has none of its own.
    for (const ClassType* at = &type; at != nullptr; at = at->GetParent()) {
      auto it = default_units_.find(at->GetId());
      if (it != default_units_.end()) return it->second;
    }
  }
  // Without any setting, shape scenes default to millimetres and everything else to unknown.
  return type.IsDerivedFrom(ShapeScene::CLASS_TYPE)
             ? kgeom::LengthUnit::MILLIMETER
             : kgeom::LengthUnit::UNKNOWN;
}

void World::SetDefaultUnits(const ClassType& type, unsigned char unit) {
  std::lock_guard<std::mutex> lock(mu_);
  default_units_[type.GetId()] = unit;
}

void World::LoadStructureProperties(const kcore::Symbol& group,
                                    kestloader::PropertyLoaderEvent* event) {
  // The group is found now; the load itself completes from the loop.
  kcore::SmartPtr<PropertyGroup> found;
  kcore::SmartPtr<Structure> structure;
  if (container_->GetPrimaryStructure(structure))
    found = structure->FindPropertyGroup(group);
  kcore::SmartPtr<kestloader::PropertyLoaderEvent> held(event);
  // A null event is allowed, and the task is then posted with key 0.
  const kplat::WaitKey key = held ? held->GetWaitKey() : 0;
  PostTask(
      [this, found, held, group] {
        if (found) found->SetLoaded(true);
        if (held) {
          held->SetGroupName(group);
          if (found) {
            held->Complete(BaseAsyncEvent::kSuccess);
          } else {
            held->SetErrorText("no property group \"" + group.str() +
                               "\" in the primary structure");
            held->Complete(BaseAsyncEvent::kFailure);
          }
        }
        // Texts that show the group's properties read them now.
        if (found) RequestRedrawOfAllViews();
      },
      key);
}

kcore::Symbol World::GetObjectClass() const { return kcore::Symbol("World"); }

}  // namespace kestk
