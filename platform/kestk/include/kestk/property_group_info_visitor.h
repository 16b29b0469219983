#ifndef KESTK_PROPERTY_GROUP_INFO_VISITOR_H_
#define KESTK_PROPERTY_GROUP_INFO_VISITOR_H_

#include "kcore/symbol.h"

namespace kestk {

// Walks the property groups of a structure (Structure::Visit), one call
// per group, in the order the structure lists them.
class PropertyGroupInfoVisitor {
 public:
  virtual ~PropertyGroupInfoVisitor();

  // Visits the group `name`, whose properties are readable when `loaded`.
  // Returns true to go on to the next group, false to stop the walk.
  virtual bool Visit(bool loaded, const kcore::Symbol& name) = 0;
};

}  // namespace kestk

#endif  // KESTK_PROPERTY_GROUP_INFO_VISITOR_H_
