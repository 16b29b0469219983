#ifndef KESTK_CLASS_TYPE_H_
#define KESTK_CLASS_TYPE_H_

namespace kestk {

// The class of a viewer object: a numeric id fixed by the viewer
// (class_type_ids.h), the class it derives from, and a name for
// diagnostics. Each viewer class has one static `CLASS_TYPE`; a class type
// made from an id alone (`ClassType(19)`) stands for that class in tests
// (`Object::IsATypeOf`) and compares equal to it.
//
// Class types are immutable. A class type must outlive every class type
// that names it as its parent (the static ones live for the program).
class ClassType {
 public:
  // A class type that stands for the class with `id`; it has no parent
  // and no name.
  constexpr explicit ClassType(unsigned id)
      : id_(id), parent_(nullptr), name_("") {}
  // The class `id` named `name`, derived from `parent` (null for a root
  // class). `name` must be a string that lives for the program.
  constexpr ClassType(unsigned id, const ClassType* parent, const char* name)
      : id_(id), parent_(parent), name_(name != nullptr ? name : "") {}

  unsigned GetId() const { return id_; }
  // The class this one derives from; null for a root class or a class
  // type made from an id alone.
  const ClassType* GetParent() const { return parent_; }
  // The class's name, such as "kestk::ShapeScene"; empty when unknown.
  const char* GetName() const { return name_; }

  // True when this class is the class `id` or derives from it, following
  // the parents.
  bool IsDerivedFromId(unsigned id) const;
  // The same, for `other`'s id.
  bool IsDerivedFrom(const ClassType& other) const {
    return IsDerivedFromId(other.GetId());
  }

  // Class types are equal when their ids are.
  friend bool operator==(const ClassType& a, const ClassType& b) {
    return a.id_ == b.id_;
  }
  friend bool operator!=(const ClassType& a, const ClassType& b) {
    return a.id_ != b.id_;
  }

 private:
  unsigned id_;
  const ClassType* parent_;  // not owned
  const char* name_;         // static storage
};

}  // namespace kestk

#endif  // KESTK_CLASS_TYPE_H_
