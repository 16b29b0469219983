#ifndef KESTK_DRAWING_SCENE_H_
#define KESTK_DRAWING_SCENE_H_

#include "kcore/smart_ptr.h"
#include "kestk/scene_2d.h"
#include "kestk/shape_scene.h"

namespace kestk {

// A 2D drawing scene. A drawing may have been made from a 3D model
// (`mode` == kModeFromModel); it then gives access to that model's shape
// scene. A drawing has no current instance of its own. Viewer thread only.
class DrawingScene : public Scene2D {
 public:
  static const ClassType CLASS_TYPE;
  // The class of the scenes that compare two drawings
  // (CompareDrawingScene); not derived from this one.
  static const ClassType COMPARE_CLASS_TYPE;

  // Values of `mode`.
  static constexpr int kModeSheet = 0;      // a drawing file of its own
  static constexpr int kModeFromModel = 2;  // views of a 3D model

  DrawingScene();
  const ClassType& GetClassType() const override;

  // What the drawing was made from; kModeSheet by default. Any value other
  // than kModeFromModel counts as a drawing of its own.
  int mode = kModeSheet;

  // Sets `scene` to the shape scene of the model the drawing was made from
  // and returns true; empties it and returns false when there is none.
  bool GetShapeScene(kcore::SmartPtr<ShapeScene>& scene) const;
  void SetShapeScene(const kcore::SmartPtr<ShapeScene>& scene) {
    shape_scene_ = scene;
  }

 protected:
  ~DrawingScene() override;

 private:
  kcore::SmartPtr<ShapeScene> shape_scene_;
};

// A scene comparing two drawings, of class DrawingScene::COMPARE_CLASS_TYPE.
// Its viewable source is the drawing compared against.
class CompareDrawingScene : public Scene2D {
 public:
  CompareDrawingScene();
  const ClassType& GetClassType() const override;

 protected:
  ~CompareDrawingScene() override;
};

}  // namespace kestk

#endif  // KESTK_DRAWING_SCENE_H_
