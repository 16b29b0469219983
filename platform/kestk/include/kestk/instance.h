#ifndef KESTK_INSTANCE_H_
#define KESTK_INSTANCE_H_

#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/component_node.h"
#include "kestk/object.h"

namespace kestk {

class Tree;

// One occurrence of a component in a model's instance tree: a name, the
// component it shows, its parent and children. Instances are made by
// their tree (Tree::Create, Tree::AddInstance). A parent holds its
// children; an instance names its parent and its tree without holding
// them, and those links read empty once the parent or tree is gone.
// Viewer thread only.
class Instance : public Object {
 public:
  static const ClassType CLASS_TYPE;

  const ClassType& GetClassType() const override;

  // The component this instance shows; null when it has none.
  kcore::SmartPtr<ComponentNode> GetComponentNode() const { return component_; }
  void SetComponentNode(const kcore::SmartPtr<ComponentNode>& component) {
    component_ = component;
  }

  // The tree this instance belongs to; null once the tree is gone.
  kcore::SmartPtr<Tree> GetTree() const;
  // The parent instance; null for the root or once the parent is gone.
  kcore::SmartPtr<Instance> GetParent() const;
  const std::vector<kcore::SmartPtr<Instance>>& GetChildren() const {
    return children_;
  }

  // The instance's name (its Object name).
  virtual kcore::Symbol GetInstanceName() const;
  // The instance's path: the one set with SetInstancePath, or else the
  // names of the instances from the root down to this one, joined by '/'
  // ("Bracket/Bolt" for the child "Bolt" of the root "Bracket").
  virtual std::string GetInstancePath() const;
  // Sets the path that GetInstancePath returns; empty restores the
  // computed one.
  void SetInstancePath(const std::string& path) { path_ = path; }

 protected:
  ~Instance() override;

 private:
  friend class Tree;
  Instance(Tree* tree, Instance* parent, const kcore::Symbol& name,
           const kcore::SmartPtr<ComponentNode>& component);
  // Clears the tree link of this instance and of all below it.
  void DetachFromTree();

  Tree* tree_;        // not owned; cleared by ~Tree
  Instance* parent_;  // not owned; cleared by the parent's destructor
  kcore::SmartPtr<ComponentNode> component_;
  std::vector<kcore::SmartPtr<Instance>> children_;
  std::string path_;
};

}  // namespace kestk

#endif  // KESTK_INSTANCE_H_
