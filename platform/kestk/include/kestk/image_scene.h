#ifndef KESTK_IMAGE_SCENE_H_
#define KESTK_IMAGE_SCENE_H_

#include "kestk/scene_2d.h"

namespace kestk {

// A raster image scene: one picture file (its viewable source). The scene
// will hold the decoded picture it draws once images are part of the
// kernel. Viewer thread only.
class ImageScene : public Scene2D {
 public:
  static const ClassType CLASS_TYPE;
  // The class of the scenes that compare two images (CompareImageScene);
  // not derived from this one.
  static const ClassType COMPARE_CLASS_TYPE;

  ImageScene();
  const ClassType& GetClassType() const override;

 protected:
  ~ImageScene() override;
};

// A scene comparing two images, of class ImageScene::COMPARE_CLASS_TYPE.
class CompareImageScene : public Scene2D {
 public:
  CompareImageScene();
  const ClassType& GetClassType() const override;

 protected:
  ~CompareImageScene() override;
};

}  // namespace kestk

#endif  // KESTK_IMAGE_SCENE_H_
