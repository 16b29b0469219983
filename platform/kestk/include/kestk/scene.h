#ifndef KESTK_SCENE_H_
#define KESTK_SCENE_H_

#include "kcore/smart_ptr.h"
#include "kestk/instance.h"
#include "kestk/object.h"

namespace kestk {

// What a view shows: a 3D model, a drawing, an image, a document. Each
// kind of scene is a class of its own, told apart by class type
// (Object::IsATypeOf). Viewer thread only.
class Scene : public Object {
 public:
  static const ClassType CLASS_TYPE;

  const ClassType& GetClassType() const override;

  // Sets `instance` to the model instance the scene shows and returns
  // true; scenes without one empty `instance` and return false.
  virtual bool GetCurrentInstance(kcore::SmartPtr<Instance>& instance) const;

 protected:
  Scene();
  ~Scene() override;
};

}  // namespace kestk

#endif  // KESTK_SCENE_H_
