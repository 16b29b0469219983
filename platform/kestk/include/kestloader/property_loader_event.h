#ifndef KESTLOADER_PROPERTY_LOADER_EVENT_H_
#define KESTLOADER_PROPERTY_LOADER_EVENT_H_

#include "kcore/symbol.h"
#include "kestk/base_async_event.h"

namespace kestloader {

// The event of a property group load (World::LoadStructureProperties). It
// completes with success once the group is loaded and its properties are
// readable, or with failure when the primary structure has no such group.
class PropertyLoaderEvent : public kestk::BaseAsyncEvent {
 public:
  PropertyLoaderEvent();

  // The group the load was asked for; empty before it started.
  const kcore::Symbol& GetGroupName() const { return group_name_; }
  // For the world, on the viewer thread.
  void SetGroupName(const kcore::Symbol& name) { group_name_ = name; }

  // "PropertyLoaderEvent".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~PropertyLoaderEvent() override;

 private:
  kcore::Symbol group_name_;  // viewer thread
};

}  // namespace kestloader

#endif  // KESTLOADER_PROPERTY_LOADER_EVENT_H_
