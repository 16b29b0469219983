#ifndef KESTK_PROPERTY_H_
#define KESTK_PROPERTY_H_

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/property_group.h"

namespace kestk {

// One property of a model component: a name and a value as text, in a
// property group whose loading gates the value. Viewer thread only.
class Property : public virtual kcore::RefCounted {
 public:
  // A property `name` = `value` in `group`; a null group means the value
  // is always readable.
  Property(const kcore::Symbol& name, const kcore::Symbol& value,
           const kcore::SmartPtr<PropertyGroup>& group = nullptr);
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  // Sets `name` to the property's name; returns false when it has none
  // (its name is empty).
  bool GetName(kcore::Symbol& name) const;

  // The value as text; empty while the property's group is not loaded.
  virtual kcore::Symbol GetValueText() const;

  void SetValue(const kcore::Symbol& value) { value_ = value; }
  const kcore::SmartPtr<PropertyGroup>& GetGroup() const { return group_; }

 protected:
  ~Property() override;

 private:
  const kcore::Symbol name_;
  kcore::Symbol value_;
  const kcore::SmartPtr<PropertyGroup> group_;
};

}  // namespace kestk

#endif  // KESTK_PROPERTY_H_
