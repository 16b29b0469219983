#ifndef KESTK_IMAGE_SCENE_H_
#define KESTK_IMAGE_SCENE_H_

#include "kcore/smart_ptr.h"
#include "kestk/image.h"
#include "kestk/scene_2d.h"

namespace kestk {

// A raster image scene: one picture file (its viewable source) and the
// picture itself, which the platform's user loads (Loader::LoadImage) and
// hands over. Its content is the picture's first frame, drawn as large as
// fits on the page with its proportions kept, centred; nothing while the
// picture has no pixels. Viewer thread only.
class ImageScene : public Scene2D {
 public:
  static const ClassType CLASS_TYPE;
  // The class of the scenes that compare two images (CompareImageScene);
  // not derived from this one.
  static const ClassType COMPARE_CLASS_TYPE;

  ImageScene();
  const ClassType& GetClassType() const override;

  // The picture shown, shared with whoever loads it; null shows none.
  void SetPicture(const kcore::SmartPtr<Image>& picture) { picture_ = picture; }
  const kcore::SmartPtr<Image>& GetPicture() const { return picture_; }

  // Draws the picture fitted into the page.
  bool DrawContent(const kgeom::Pipeline& pipeline,
                   kestcontext::Context2D& context) const override;

  // Draws the first frame of `picture` as large as fits into the page of
  // `pipeline` with its proportions kept, centred. Returns false when the
  // picture has no pixels or the page is empty.
  static bool DrawFitted(const Image* picture, const kgeom::Pipeline& pipeline,
                         kestcontext::Context2D& context);

 protected:
  ~ImageScene() override;

 private:
  kcore::SmartPtr<Image> picture_;
};

// A scene comparing two images, of class ImageScene::COMPARE_CLASS_TYPE.
// It shows one picture, the result of the comparison, drawn as an
// ImageScene draws its own.
class CompareImageScene : public Scene2D {
 public:
  CompareImageScene();
  const ClassType& GetClassType() const override;

  void SetPicture(const kcore::SmartPtr<Image>& picture) { picture_ = picture; }
  const kcore::SmartPtr<Image>& GetPicture() const { return picture_; }

  bool DrawContent(const kgeom::Pipeline& pipeline,
                   kestcontext::Context2D& context) const override;

 protected:
  ~CompareImageScene() override;

 private:
  kcore::SmartPtr<Image> picture_;
};

}  // namespace kestk

#endif  // KESTK_IMAGE_SCENE_H_
