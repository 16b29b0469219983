#ifndef KESTK_OBJECT_H_
#define KESTK_OBJECT_H_

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/class_type.h"

namespace kestk {

// The base of the viewer's typed objects (scenes, views, markups, the
// model's instances): a class type with type tests that follow
// derivation, a name, a description and a slot for the user's data.
//
// Objects are reference-counted (`kcore::RefCounted` as a virtual base)
// and belong to the viewer thread: nothing here is locked.
class Object : public virtual kcore::RefCounted {
 public:
  static const ClassType CLASS_TYPE;

  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The class's name for diagnostics: the name of `GetClassType()`.
  virtual const char* GetDebugClassName() const;
  // The object's class. Every class with a `CLASS_TYPE` overrides this.
  virtual const ClassType& GetClassType() const;
  // True when the object's class is `type` or derives from it.
  virtual bool IsATypeOf(const ClassType& type) const;
  // True when the object's class is the class `id` or derives from it.
  virtual bool IsATypeOfId(unsigned id) const;

  // Data that the object's user attaches; held by a counted reference
  // until replaced or the object dies. Empty by default.
  virtual void SetUserData(const kcore::SmartPtr<kcore::RefCounted>& data);
  virtual kcore::SmartPtr<kcore::RefCounted> GetUserData() const;

  // A description for people; empty by default.
  virtual void SetDescription(const kcore::Symbol& description);
  virtual kcore::Symbol GetDescription() const;

  // The object's name; empty by default.
  virtual void SetName(const kcore::Symbol& name);
  virtual kcore::Symbol GetName() const;

 protected:
  ~Object() override;

 private:
  kcore::SmartPtr<kcore::RefCounted> user_data_;
  kcore::Symbol description_;
  kcore::Symbol name_;
};

}  // namespace kestk

#endif  // KESTK_OBJECT_H_
