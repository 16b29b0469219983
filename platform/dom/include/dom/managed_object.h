#ifndef DOM_MANAGED_OBJECT_H_
#define DOM_MANAGED_OBJECT_H_

#include <cstddef>
#include <mutex>
#include <vector>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"

namespace dom {

// An object that can keep other objects alive on their behalf: a manager.
// The viewer's world is the manager of the observers and asynchronous
// events that components create, so that a component can hand an object
// over and forget it.
//
// The release rule. A manager holds one counted reference to each object
// it manages and drops it only when it sweeps (`ReleaseFinishedObjects`)
// and the object answers true to `IsManagementFinished`, or when the
// manager itself goes away (`ReleaseAllManagedObjects`, the destructor).
// By default an object is finished once the manager's reference is the
// only one left: nobody else can reach it any more. Asynchronous events
// answer instead by their state (finished once completed or cancelled), so
// that a pending event that nobody else holds still completes. The world
// sweeps only between the events it dispatches, never while a component's
// code is on the stack, so an object taken under management stays alive
// at least until the code that handed it over has returned.
//
// An object should have one manager: under two, neither sees its
// reference as the last one.
//
// Taking and releasing are thread-safe; the objects' destructors run on
// the thread that sweeps, outside the manager's lock.
class ManagedObject : public virtual kcore::RefCounted {
 public:
  ManagedObject();
  ManagedObject(const ManagedObject&) = delete;
  ManagedObject& operator=(const ManagedObject&) = delete;

  // Takes `object` under this object's management and keeps it alive by
  // the release rule above. Returns false, changing nothing, when `object`
  // is null, is this object itself, or is already managed here.
  bool ManageObject(const kcore::SmartPtr<ManagedObject>& object);

  // Releases every managed object that answers true to
  // `IsManagementFinished`; an object released this way is destroyed here
  // when this was its last reference. Returns the number released.
  size_t ReleaseFinishedObjects();

  // Releases every managed object, calling `OnManagerShutdown` on each
  // first (outside the lock). Objects handed over meanwhile are released
  // too.
  void ReleaseAllManagedObjects();

  // The number of objects managed now.
  size_t GetManagedObjectCount() const;
  // True when `object` is managed here.
  bool IsManaging(const ManagedObject* object) const;

  // The kind of this object, for diagnostics ("ManagedObject" here;
  // subclasses name their own kind).
  virtual kcore::Symbol GetObjectClass() const;

  // Asked by the manager when it sweeps, under its lock: true when the
  // manager may drop its reference. Must not call back into the manager.
  // The default: true when the manager's reference is the only one.
  virtual bool IsManagementFinished() const;

  // Called when the manager lets go of this object because the manager is
  // going away, before its reference is dropped. Does nothing by default.
  virtual void OnManagerShutdown();

 protected:
  // Releases every managed object.
  ~ManagedObject() override;

 private:
  mutable std::mutex mu_;
  std::vector<kcore::SmartPtr<ManagedObject>> managed_;  // guarded by mu_
};

}  // namespace dom

#endif  // DOM_MANAGED_OBJECT_H_
