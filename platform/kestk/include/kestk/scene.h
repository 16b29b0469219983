#ifndef KESTK_SCENE_H_
#define KESTK_SCENE_H_

#include "kcore/smart_ptr.h"
#include "kestcontext/context2d.h"
#include "kestk/instance.h"
#include "kestk/object.h"
#include "kgeom/pipeline.h"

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

  // Draws what the scene shows, its content, onto the page of `pipeline`
  // (GetPageSize, from the top-left corner of `context`), which the view has
  // painted white before. The view draws the markups of plane 0 before and
  // the others after it. Returns true when something was drawn. The base
  // scene, and the scenes whose content is the white page itself (3D
  // models, drawings, documents, electronic designs), draw nothing.
  virtual bool DrawContent(const kgeom::Pipeline& pipeline,
                           kestcontext::Context2D& context) const;

 protected:
  Scene();
  ~Scene() override;
};

}  // namespace kestk

#endif  // KESTK_SCENE_H_
