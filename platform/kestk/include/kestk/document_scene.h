#ifndef KESTK_DOCUMENT_SCENE_H_
#define KESTK_DOCUMENT_SCENE_H_

#include "kestk/scene_2d.h"

namespace kestk {

// A document scene: the pages of a document file (its viewable source).
// Viewer thread only.
class DocumentScene : public Scene2D {
 public:
  static const ClassType CLASS_TYPE;

  DocumentScene();
  const ClassType& GetClassType() const override;

 protected:
  ~DocumentScene() override;
};

}  // namespace kestk

#endif  // KESTK_DOCUMENT_SCENE_H_
