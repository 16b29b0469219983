#ifndef KESTK_COMPONENT_NODE_H_
#define KESTK_COMPONENT_NODE_H_

#include "kestk/object.h"
#include "kestk/properties.h"

namespace kestk {

// A component of a model (a part or an assembly) with its properties. Many
// instances may show the same component. Its name is the Object name.
// Viewer thread only.
class ComponentNode : public Object, public Properties {
 public:
  static const ClassType CLASS_TYPE;

  // A component named `name`, without properties.
  explicit ComponentNode(const kcore::Symbol& name = kcore::Symbol());
  const ClassType& GetClassType() const override;

 protected:
  ~ComponentNode() override;
};

}  // namespace kestk

#endif  // KESTK_COMPONENT_NODE_H_
