// The model document: property groups, structures, the multi-root
// container, properties, component nodes, instances and trees.
#include <algorithm>
#include <utility>

#include "kestk/class_type_ids.h"
#include "kestk/component_node.h"
#include "kestk/instance.h"
#include "kestk/multi_root_container.h"
#include "kestk/properties.h"
#include "kestk/property.h"
#include "kestk/property_group.h"
#include "kestk/property_group_info_visitor.h"
#include "kestk/structure.h"
#include "kestk/tree.h"

namespace kestk {

// PropertyGroup, PropertyGroupInfoVisitor

PropertyGroup::PropertyGroup(const kcore::Symbol& name) : name_(name) {}

PropertyGroup::~PropertyGroup() = default;

PropertyGroupInfoVisitor::~PropertyGroupInfoVisitor() = default;

// Structure

const ClassType Structure::CLASS_TYPE(class_type_ids::kStructure,
                                      &Object::CLASS_TYPE, "kestk::Structure");

Structure::Structure() = default;

Structure::~Structure() = default;

const ClassType& Structure::GetClassType() const { return CLASS_TYPE; }

kcore::SmartPtr<PropertyGroup> Structure::AddPropertyGroup(
    const kcore::Symbol& name) {
  kcore::SmartPtr<PropertyGroup> group = FindPropertyGroup(name);
  if (group) return group;
  group = new PropertyGroup(name);
  groups_.push_back(group);
  return group;
}

kcore::SmartPtr<PropertyGroup> Structure::FindPropertyGroup(
    const kcore::Symbol& name) const {
  for (const kcore::SmartPtr<PropertyGroup>& group : groups_) {
    if (group->GetName() == name) return group;
  }
  return nullptr;
}

bool Structure::Visit(PropertyGroupInfoVisitor& visitor) const {
  // A copy: the visitor may add groups (or drop the structure's last
  // reference holder elsewhere) while it runs.
  const std::vector<kcore::SmartPtr<PropertyGroup>> groups = groups_;
  for (const kcore::SmartPtr<PropertyGroup>& group : groups) {
    if (!visitor.Visit(group->IsLoaded(), group->GetName())) return false;
  }
  return true;
}

void Structure::SetTree(const kcore::SmartPtr<Tree>& tree) { tree_ = tree; }

kcore::SmartPtr<Tree> Structure::GetTree() const { return tree_; }

// MultiRootContainer

const ClassType MultiRootContainer::CLASS_TYPE(
    class_type_ids::kMultiRootContainer, &Object::CLASS_TYPE,
    "kestk::MultiRootContainer");

MultiRootContainer::MultiRootContainer() = default;

MultiRootContainer::~MultiRootContainer() = default;

const ClassType& MultiRootContainer::GetClassType() const { return CLASS_TYPE; }

void MultiRootContainer::AddStructure(
    const kcore::SmartPtr<Structure>& structure) {
  if (!structure) return;
  if (std::find(structures_.begin(), structures_.end(), structure) !=
      structures_.end()) {
    return;
  }
  structures_.push_back(structure);
  if (!primary_) primary_ = structure;
}

void MultiRootContainer::SetPrimaryStructure(
    const kcore::SmartPtr<Structure>& structure) {
  AddStructure(structure);
  primary_ = structure;
}

void MultiRootContainer::RemoveStructure(
    const kcore::SmartPtr<Structure>& structure) {
  structures_.erase(
      std::remove(structures_.begin(), structures_.end(), structure),
      structures_.end());
  if (primary_ == structure) primary_ = nullptr;
}

bool MultiRootContainer::GetPrimaryStructure(
    kcore::SmartPtr<Structure>& structure) const {
  structure = primary_;
  return static_cast<bool>(structure);
}

// Property, Properties

Property::Property(const kcore::Symbol& name, const kcore::Symbol& value,
                   const kcore::SmartPtr<PropertyGroup>& group)
    : name_(name), value_(value), group_(group) {}

Property::~Property() = default;

bool Property::GetName(kcore::Symbol& name) const {
  name = name_;
  return !name_.empty();
}

kcore::Symbol Property::GetValueText() const {
  if (group_ && !group_->IsLoaded()) return kcore::Symbol::EMPTY;
  return value_;
}

Properties::Properties() = default;

Properties::~Properties() = default;

void Properties::GetProperties(
    std::vector<kcore::SmartPtr<Property>>& properties) const {
  properties = properties_;
}

kcore::SmartPtr<Property> Properties::AddProperty(
    const kcore::Symbol& name, const kcore::Symbol& value,
    const kcore::SmartPtr<PropertyGroup>& group) {
  kcore::SmartPtr<Property> property(new Property(name, value, group));
  properties_.push_back(property);
  return property;
}

kcore::SmartPtr<Property> Properties::AddPropertyAssignment(
    const std::string& assignment,
    const kcore::SmartPtr<PropertyGroup>& group) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) return nullptr;
  return AddProperty(assignment.substr(0, equals),
                     assignment.substr(equals + 1), group);
}

void Properties::AddProperty(const kcore::SmartPtr<Property>& property) {
  if (property) properties_.push_back(property);
}

// ComponentNode

const ClassType ComponentNode::CLASS_TYPE(class_type_ids::kComponentNode,
                                          &Object::CLASS_TYPE,
                                          "kestk::ComponentNode");

ComponentNode::ComponentNode(const kcore::Symbol& name) { SetName(name); }

ComponentNode::~ComponentNode() = default;

const ClassType& ComponentNode::GetClassType() const { return CLASS_TYPE; }

// Instance

const ClassType Instance::CLASS_TYPE(class_type_ids::kInstance,
                                     &Object::CLASS_TYPE, "kestk::Instance");

Instance::Instance(Tree* tree, Instance* parent, const kcore::Symbol& name,
                   const kcore::SmartPtr<ComponentNode>& component)
    : tree_(tree), parent_(parent), component_(component) {
  SetName(name);
}

Instance::~Instance() {
  for (const kcore::SmartPtr<Instance>& child : children_)
    child->parent_ = nullptr;
}

const ClassType& Instance::GetClassType() const { return CLASS_TYPE; }

kcore::SmartPtr<Tree> Instance::GetTree() const {
  return kcore::SmartPtr<Tree>(tree_);
}

kcore::SmartPtr<Instance> Instance::GetParent() const {
  return kcore::SmartPtr<Instance>(parent_);
}

kcore::Symbol Instance::GetInstanceName() const { return GetName(); }

std::string Instance::GetInstancePath() const {
  if (!path_.empty()) return path_;
  std::vector<const Instance*> chain;
  for (const Instance* at = this; at != nullptr; at = at->parent_)
    chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->GetInstanceName().str();
  }
  return path;
}

void Instance::DetachFromTree() {
  tree_ = nullptr;
  for (const kcore::SmartPtr<Instance>& child : children_)
    child->DetachFromTree();
}

// Tree

const ClassType Tree::CLASS_TYPE(class_type_ids::kTree, &Object::CLASS_TYPE,
                                 "kestk::Tree");

Tree::Tree() = default;

Tree::~Tree() {
  if (root_) root_->DetachFromTree();
}

kcore::SmartPtr<Tree> Tree::Create(
    const kcore::Symbol& root_name,
    const kcore::SmartPtr<ComponentNode>& root_component) {
  kcore::SmartPtr<Tree> tree(new Tree());
  tree->root_ = new Instance(
      tree.Get(), nullptr, root_name,
      root_component ? root_component : new ComponentNode(root_name));
  return tree;
}

const ClassType& Tree::GetClassType() const { return CLASS_TYPE; }

kcore::SmartPtr<Instance> Tree::AddInstance(
    const kcore::SmartPtr<Instance>& parent, const kcore::Symbol& name,
    const kcore::SmartPtr<ComponentNode>& component) {
  if (!parent || parent->tree_ != this) return nullptr;
  kcore::SmartPtr<Instance> child(new Instance(
      this, parent.Get(), name,
      component ? component
                : kcore::SmartPtr<ComponentNode>(new ComponentNode(name))));
  parent->children_.push_back(child);
  return child;
}

}  // namespace kestk
