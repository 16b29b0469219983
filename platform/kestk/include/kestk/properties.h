#ifndef KESTK_PROPERTIES_H_
#define KESTK_PROPERTIES_H_

#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/property.h"
#include "kestk/property_group.h"

namespace kestk {

// An ordered list of properties, as a component node carries them. Names
// may repeat. Viewer thread only.
class Properties {
 public:
  Properties();
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;
  virtual ~Properties();

  // Replaces the contents of `properties` with this list, in order.
  void GetProperties(std::vector<kcore::SmartPtr<Property>>& properties) const;

  // Appends `name` = `value` in `group` (null: always readable) and
  // returns the new property.
  kcore::SmartPtr<Property> AddProperty(
      const kcore::Symbol& name, const kcore::Symbol& value,
      const kcore::SmartPtr<PropertyGroup>& group = nullptr);
  // Appends the property written as "name=value" (split at the first '=';
  // both sides kept verbatim) in `group`, and returns it; returns null,
  // adding nothing, when `assignment` holds no '='.
  kcore::SmartPtr<Property> AddPropertyAssignment(
      const std::string& assignment,
      const kcore::SmartPtr<PropertyGroup>& group = nullptr);
  // Appends `property` (ignored when null).
  void AddProperty(const kcore::SmartPtr<Property>& property);
  void ClearProperties() { properties_.clear(); }

 private:
  std::vector<kcore::SmartPtr<Property>> properties_;
};

}  // namespace kestk

#endif  // KESTK_PROPERTIES_H_
