#ifndef KESTK_PROPERTY_GROUP_H_
#define KESTK_PROPERTY_GROUP_H_

#include "kcore/ref_counted.h"
#include "kcore/symbol.h"

namespace kestk {

// A named group of a document's properties ("Attributes", "Mass"), loaded
// on demand: until the world has loaded it (World::LoadStructureProperties)
// the values of its properties read empty. Belongs to a Structure; viewer
// thread only.
class PropertyGroup : public kcore::RefCounted {
 public:
  // A group named `name`, not loaded.
  explicit PropertyGroup(const kcore::Symbol& name);
  PropertyGroup(const PropertyGroup&) = delete;
  PropertyGroup& operator=(const PropertyGroup&) = delete;

  const kcore::Symbol& GetName() const { return name_; }
  bool IsLoaded() const { return loaded_; }

  // Marks the group loaded or not. The world calls it when a load
  // completes; a document's builder may mark a group loaded from the start.
  void SetLoaded(bool loaded) { loaded_ = loaded; }

 protected:
  ~PropertyGroup() override;

 private:
  const kcore::Symbol name_;
  bool loaded_ = false;
};

}  // namespace kestk

#endif  // KESTK_PROPERTY_GROUP_H_
