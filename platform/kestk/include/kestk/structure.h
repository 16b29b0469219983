#ifndef KESTK_STRUCTURE_H_
#define KESTK_STRUCTURE_H_

#include <vector>

#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/object.h"
#include "kestk/property_group.h"
#include "kestk/property_group_info_visitor.h"

namespace kestk {

class Tree;

// One document open in the viewer, as its structure: the model's instance
// tree (if it has one) and the property groups its properties belong to.
// Viewer thread only.
class Structure : public Object {
 public:
  static const ClassType CLASS_TYPE;

  Structure();
  const ClassType& GetClassType() const override;

  // Adds a property group named `name` (not loaded) at the end of the list
  // and returns it; when a group of that name exists already, returns that
  // one and adds nothing.
  kcore::SmartPtr<PropertyGroup> AddPropertyGroup(const kcore::Symbol& name);
  // The group named `name`, or null.
  kcore::SmartPtr<PropertyGroup> FindPropertyGroup(
      const kcore::Symbol& name) const;
  const std::vector<kcore::SmartPtr<PropertyGroup>>& GetPropertyGroups() const {
    return groups_;
  }

  // Calls `visitor.Visit` once for each property group, in order, with the
  // group's loaded state and name, until the visitor answers false. Returns
  // true when every group was visited. Groups added during the walk are not
  // visited.
  bool Visit(PropertyGroupInfoVisitor& visitor) const;

  // The model's instance tree; null for a document without one.
  void SetTree(const kcore::SmartPtr<Tree>& tree);
  kcore::SmartPtr<Tree> GetTree() const;

 protected:
  ~Structure() override;

 private:
  std::vector<kcore::SmartPtr<PropertyGroup>> groups_;
  kcore::SmartPtr<Tree> tree_;
};

}  // namespace kestk

#endif  // KESTK_STRUCTURE_H_
