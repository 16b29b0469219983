#ifndef KESTK_SCENE_2D_H_
#define KESTK_SCENE_2D_H_

#include "kcore/smart_ptr.h"
#include "kestk/scene.h"
#include "kestk/viewable_source.h"

namespace kestk {

// A flat scene made from one file (a drawing, an image, a document), which
// it names through its viewable source. Viewer thread only.
class Scene2D : public Scene {
 public:
  static const ClassType CLASS_TYPE;

  const ClassType& GetClassType() const override;

  // Sets `source` to the file the scene shows and returns true; empties it
  // and returns false when the scene has none.
  bool GetViewableSource(kcore::SmartPtr<ViewableSource>& source) const;
  void SetViewableSource(const kcore::SmartPtr<ViewableSource>& source) {
    source_ = source;
  }

 protected:
  Scene2D();
  ~Scene2D() override;

 private:
  kcore::SmartPtr<ViewableSource> source_;
};

}  // namespace kestk

#endif  // KESTK_SCENE_2D_H_
