/*
 * Supplies the run-time type tags that Object and its subclasses report through GetClassType. Each
 * ClassType carries an id and a parent type, and IsDerivedFromId walks that parent chain. Object
 * also stores user data, a name and a description, and returns each by value.
 */
#include "kestk/object.h"

#include "kestk/class_type.h"
#include "kestk/class_type_ids.h"

namespace kestk {

bool ClassType::IsDerivedFromId(unsigned id) const {
  // Checks this type and then each ancestor, so a Scene2D type matches the kScene2D, kScene and
  // kObject ids; the chain ends at Object, whose parent is null.
  for (const ClassType* type = this; type != nullptr; type = type->parent_) {
    if (type->id_ == id) return true;
  }
  return false;
}

const ClassType Object::CLASS_TYPE(class_type_ids::kObject, nullptr,
                                   "kestk::Object");

Object::~Object() = default;

const char* Object::GetDebugClassName() const {
  return GetClassType().GetName();
}

const ClassType& Object::GetClassType() const { return CLASS_TYPE; }

bool Object::IsATypeOf(const ClassType& type) const {
  // Each subclass overrides GetClassType, so an object also counts as a type of all its bases.
  return GetClassType().IsDerivedFrom(type);
}

bool Object::IsATypeOfId(unsigned id) const {
  return GetClassType().IsDerivedFromId(id);
}

void Object::SetUserData(const kcore::SmartPtr<kcore::RefCounted>& data) {
  user_data_ = data;
}

kcore::SmartPtr<kcore::RefCounted> Object::GetUserData() const {
  return user_data_;
}

void Object::SetDescription(const kcore::Symbol& description) {
  description_ = description;
}

kcore::Symbol Object::GetDescription() const { return description_; }

void Object::SetName(const kcore::Symbol& name) { name_ = name; }

kcore::Symbol Object::GetName() const { return name_; }

}  // namespace kestk
