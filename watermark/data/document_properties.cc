// After a definition is read, the viewer is asked to load the property
// groups of the viewed document, so that the property references of texts
// can read them once they have arrived.

#include "kestk/multi_root_container.h"
#include "kestk/property_group_info_visitor.h"
#include "kestk/structure.h"
#include "kestk/world.h"
#include "watermark/data/wm_data.h"

// Asks the world to load every property group that is not loaded yet. It
// lives on the stack of one WMData::Read.
class WMPropertyGroupInfoVisitor : public kestk::PropertyGroupInfoVisitor {
 public:
  explicit WMPropertyGroupInfoVisitor(kcore::SmartPtr<kestk::World>* world)
      : world_(world) {}
  ~WMPropertyGroupInfoVisitor() override = default;

  // Always true: the walk goes on over every group.
  bool Visit(bool loaded, const kcore::Symbol& name) override {
    if (!loaded && world_ != nullptr && *world_)
      (*world_)->LoadStructureProperties(name, nullptr);
    return true;
  }

 private:
  kcore::SmartPtr<kestk::World>* world_;
};

namespace watermark {

void WMData::RequestDocumentProperties() {
  kcore::SmartPtr<kestk::World> world = kestk::World::GetWorld();
  if (!world) return;
  kcore::SmartPtr<kestk::MultiRootContainer> container =
      world->GetMultiRootContainer();
  kcore::SmartPtr<kestk::Structure> structure;
  if (container && container->GetPrimaryStructure(structure) && structure) {
    WMPropertyGroupInfoVisitor visitor(&world);
    structure->Visit(visitor);
  }
}

}  // namespace watermark
