/*
 * Keeps counted references in one mutex-guarded list: ManageObject appends, ReleaseFinishedObjects
 * drops those whose IsManagementFinished answers true, and ReleaseAllManagedObjects, which the
 * destructor also runs, empties it. References leave the list under the lock and are let go after
 * it, so destructors run unlocked.
 */
#include "dom/managed_object.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace dom {

ManagedObject::ManagedObject() = default;

ManagedObject::~ManagedObject() { ReleaseAllManagedObjects(); }

bool ManagedObject::ManageObject(const kcore::SmartPtr<ManagedObject>& object) {
  // Managing oneself would be a cycle that nothing ever breaks.
  if (object.IsNull() || object.Get() == this) return false;
  std::lock_guard<std::mutex> lock(mu_);
  // Checking and adding under one lock keeps two threads from adding the same object twice.
  if (std::find(managed_.begin(), managed_.end(), object) != managed_.end())
    return false;
  managed_.push_back(object);
  return true;
}

size_t ManagedObject::ReleaseFinishedObjects() {
  std::vector<kcore::SmartPtr<ManagedObject>> finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The partition is stable, so the objects kept stay in order: with a, b and c managed and only
    // b finished, a and c remain in that order and 1 is returned.
    auto done =
        std::stable_partition(managed_.begin(), managed_.end(),
                              [](const kcore::SmartPtr<ManagedObject>& object) {
                                return !object->IsManagementFinished();
                              });
    std::move(done, managed_.end(), std::back_inserter(finished));
    managed_.erase(done, managed_.end());
  }
  // Destructors run here, outside the lock: they may hand new objects over.
  const size_t count = finished.size();
  finished.clear();
  return count;
}

void ManagedObject::ReleaseAllManagedObjects() {
  // Releasing may destroy objects whose destructors hand others over; the
  // loop lets go of those too.
  for (;;) {
    std::vector<kcore::SmartPtr<ManagedObject>> all;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Swapping empties the list, so objects handed over during shutdown land in a fresh list
      // that the next pass takes.
      all.swap(managed_);
    }
    if (all.empty()) return;
    for (const kcore::SmartPtr<ManagedObject>& object : all)
      object->OnManagerShutdown();
  }
}

size_t ManagedObject::GetManagedObjectCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return managed_.size();
}

bool ManagedObject::IsManaging(const ManagedObject* object) const {
  std::lock_guard<std::mutex> lock(mu_);
  return std::any_of(managed_.begin(), managed_.end(),
                     [object](const kcore::SmartPtr<ManagedObject>& held) {
                       return held.Get() == object;
                     });
}

kcore::Symbol ManagedObject::GetObjectClass() const {
  return kcore::Symbol("ManagedObject");
}

// During a sweep the manager's own list entry is one of the references, so a count of 1 means
// nothing outside the manager holds the object.
bool ManagedObject::IsManagementFinished() const { return GetRefCount() == 1; }

void ManagedObject::OnManagerShutdown() {}

}  // namespace dom
