#ifndef KESTK_ECAD_SCENE_H_
#define KESTK_ECAD_SCENE_H_

#include "kestk/scene_2d.h"

namespace kestk {

// The two electronic-design scenes: a circuit board (class type id 75) and
// a schematic (76). Each shows one design file (its viewable source).
// Viewer thread only.
class EcadBoardScene : public Scene2D {
 public:
  static const ClassType CLASS_TYPE;

  EcadBoardScene();
  const ClassType& GetClassType() const override;

 protected:
  ~EcadBoardScene() override;
};

class EcadSchematicScene : public Scene2D {
 public:
  static const ClassType CLASS_TYPE;

  EcadSchematicScene();
  const ClassType& GetClassType() const override;

 protected:
  ~EcadSchematicScene() override;
};

}  // namespace kestk

#endif  // KESTK_ECAD_SCENE_H_
