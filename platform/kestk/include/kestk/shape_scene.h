#ifndef KESTK_SHAPE_SCENE_H_
#define KESTK_SHAPE_SCENE_H_

#include "kcore/smart_ptr.h"
#include "kestk/instance.h"
#include "kestk/scene.h"
#include "kestk/tree.h"

namespace kestk {

// A 3D model scene. It shows one instance of a model's tree (the current
// instance, often the root). Viewer thread only.
class ShapeScene : public Scene {
 public:
  static const ClassType CLASS_TYPE;

  ShapeScene();
  const ClassType& GetClassType() const override;

  bool GetCurrentInstance(kcore::SmartPtr<Instance>& instance) const override;
  // Shows `instance` (null: none). The scene holds the instance and its
  // tree, so the tree's links stay readable while the scene shows it.
  void SetCurrentInstance(const kcore::SmartPtr<Instance>& instance);

 protected:
  ~ShapeScene() override;

 private:
  kcore::SmartPtr<Instance> instance_;
  kcore::SmartPtr<Tree> tree_;
};

}  // namespace kestk

#endif  // KESTK_SHAPE_SCENE_H_
