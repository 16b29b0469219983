#ifndef KESTK_TREE_H_
#define KESTK_TREE_H_

#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/component_node.h"
#include "kestk/instance.h"
#include "kestk/object.h"

namespace kestk {

// A model's tree of instances, with one root. Building a model for a
// scene:
//
//   auto tree = kestk::Tree::Create("Bracket");
//   auto bolt = tree->AddInstance(tree->GetRoot(), "Bolt");
//   bolt->GetComponentNode()->AddProperty("Material", "Steel", group);
//   shape_scene->SetCurrentInstance(bolt);  // keeps the tree alive
//
// The tree holds its root, each instance its children. Viewer thread only.
class Tree : public Object {
 public:
  static const ClassType CLASS_TYPE;

  // A tree whose root instance is named `root_name` and shows
  // `root_component`, or a new component of the same name when null.
  static kcore::SmartPtr<Tree> Create(
      const kcore::Symbol& root_name,
      const kcore::SmartPtr<ComponentNode>& root_component = nullptr);

  const ClassType& GetClassType() const override;

  kcore::SmartPtr<Instance> GetRoot() const { return root_; }

  // Adds a child named `name` at the end of `parent`'s children, showing
  // `component`, or a new component of the same name when null. Returns
  // the new instance; null, adding nothing, when `parent` is null or not
  // in this tree.
  kcore::SmartPtr<Instance> AddInstance(
      const kcore::SmartPtr<Instance>& parent, const kcore::Symbol& name,
      const kcore::SmartPtr<ComponentNode>& component = nullptr);

 protected:
  ~Tree() override;

 private:
  Tree();

  kcore::SmartPtr<Instance> root_;
};

}  // namespace kestk

#endif  // KESTK_TREE_H_
