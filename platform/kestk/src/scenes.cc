// Scenes and viewable sources.
#include <algorithm>

#include "kestimg/image.h"
#include "kestk/class_type_ids.h"
#include "kestk/document_scene.h"
#include "kestk/drawing_scene.h"
#include "kestk/ecad_scene.h"
#include "kestk/image_scene.h"
#include "kestk/scene.h"
#include "kestk/scene_2d.h"
#include "kestk/shape_scene.h"
#include "kestk/viewable_source.h"

namespace kestk {

namespace ids = class_type_ids;

// ViewableSource

const ClassType ViewableSource::CLASS_TYPE(ids::kViewableSource,
                                           &Object::CLASS_TYPE,
                                           "kestk::ViewableSource");

// Keeps the given display name and URL.
ViewableSource::ViewableSource(const kcore::Symbol& display_name,
                               const kcore::Symbol& url)
    : display_name_(display_name), url_(url) {}

ViewableSource::~ViewableSource() = default;

const ClassType& ViewableSource::GetClassType() const { return CLASS_TYPE; }

// Scene

const ClassType Scene::CLASS_TYPE(ids::kScene, &Object::CLASS_TYPE,
                                  "kestk::Scene");

Scene::Scene() = default;

Scene::~Scene() = default;

const ClassType& Scene::GetClassType() const { return CLASS_TYPE; }

// A plain Scene has no current instance; it still clears the out-parameter, so the caller never
// keeps a stale value.
bool Scene::GetCurrentInstance(kcore::SmartPtr<Instance>& instance) const {
  instance = nullptr;
  return false;
}

// Base scenes draw nothing and return false; ImageScene and CompareImageScene override this.
bool Scene::DrawContent(const kgeom::Pipeline& /*pipeline*/,
                        kestcontext::Context2D& /*context*/) const {
  return false;
}

// Scene2D

const ClassType Scene2D::CLASS_TYPE(ids::kScene2D, &Scene::CLASS_TYPE,
                                    "kestk::Scene2D");

Scene2D::Scene2D() = default;

Scene2D::~Scene2D() = default;

const ClassType& Scene2D::GetClassType() const { return CLASS_TYPE; }

// The out-parameter is always written, and the result is true only when a source is set.
bool Scene2D::GetViewableSource(kcore::SmartPtr<ViewableSource>& source) const {
  source = source_;
  return static_cast<bool>(source);
}

// ShapeScene

const ClassType ShapeScene::CLASS_TYPE(ids::kShapeScene, &Scene::CLASS_TYPE,
                                       "kestk::ShapeScene");

ShapeScene::ShapeScene() = default;

ShapeScene::~ShapeScene() = default;

const ClassType& ShapeScene::GetClassType() const { return CLASS_TYPE; }

// Same out-parameter pattern as Scene2D::GetViewableSource.
bool ShapeScene::GetCurrentInstance(kcore::SmartPtr<Instance>& instance) const {
  instance = instance_;
  return static_cast<bool>(instance);
}

// tree_ is cached from the instance so the two change together; a null instance also clears the
// tree.
void ShapeScene::SetCurrentInstance(const kcore::SmartPtr<Instance>& instance) {
  instance_ = instance;
  tree_ = instance ? instance->GetTree() : nullptr;
}

// DrawingScene, CompareDrawingScene

const ClassType DrawingScene::CLASS_TYPE(ids::kDrawingScene,
                                         &Scene2D::CLASS_TYPE,
                                         "kestk::DrawingScene");
// The compare type's parent is Scene2D, so its chain runs through the compare id, Scene2D, Scene
// and Object and skips DrawingScene's type.
const ClassType DrawingScene::COMPARE_CLASS_TYPE(ids::kCompareDrawingScene,
                                                 &Scene2D::CLASS_TYPE,
                                                 "kestk::CompareDrawingScene");

DrawingScene::DrawingScene() = default;

DrawingScene::~DrawingScene() = default;

const ClassType& DrawingScene::GetClassType() const { return CLASS_TYPE; }

// Returns true only when a shape scene is attached.
bool DrawingScene::GetShapeScene(kcore::SmartPtr<ShapeScene>& scene) const {
  scene = shape_scene_;
  return static_cast<bool>(scene);
}

CompareDrawingScene::CompareDrawingScene() = default;

CompareDrawingScene::~CompareDrawingScene() = default;

// Reports the compare type stored on DrawingScene rather than a type of its own.
const ClassType& CompareDrawingScene::GetClassType() const {
  return DrawingScene::COMPARE_CLASS_TYPE;
}

// ImageScene, CompareImageScene

const ClassType ImageScene::CLASS_TYPE(ids::kImageScene, &Scene2D::CLASS_TYPE,
                                       "kestk::ImageScene");
// As with drawings, the compare image type sits directly under Scene2D and not under ImageScene's
// type.
const ClassType ImageScene::COMPARE_CLASS_TYPE(ids::kCompareImageScene,
                                               &Scene2D::CLASS_TYPE,
                                               "kestk::CompareImageScene");

ImageScene::ImageScene() = default;

ImageScene::~ImageScene() = default;

const ClassType& ImageScene::GetClassType() const { return CLASS_TYPE; }

bool ImageScene::DrawContent(const kgeom::Pipeline& pipeline,
                             kestcontext::Context2D& context) const {
  // Draws the stored picture fitted to the page; a missing picture returns false.
  return DrawFitted(picture_.Get(), pipeline, context);
}

// Takes the picture as an argument and uses no member state, so CompareImageScene can reuse it.
bool ImageScene::DrawFitted(const Image* picture,
                            const kgeom::Pipeline& pipeline,
                            kestcontext::Context2D& context) {
  if (picture == nullptr) return false;
  const kcore::SmartPtr<kestimg::Image> pixels = picture->GetImageData();
  if (!pixels) return false;
  // Only the first frame is drawn; a missing or empty frame fails.
  const kcore::SmartPtr<kestimg::Frame> frame = pixels->GetFrame(0);
  if (!frame || frame->IsEmpty()) return false;
  unsigned page_width = 0;
  unsigned page_height = 0;
  pipeline.GetPageSize(page_width, page_height);
  // A zero page size would scale the image to nothing, so drawing is refused.
  if (page_width == 0 || page_height == 0) return false;
  // Uniform scale that fits the whole frame: a 400x200 frame on an 800x800 page gives min(2.0,
  // 4.0) = 2.0, so it is drawn at 800x400.
  const double scale =
      std::min(static_cast<double>(page_width) / frame->GetWidth(),
               static_cast<double>(page_height) / frame->GetHeight());
  const double width = frame->GetWidth() * scale;
  const double height = frame->GetHeight() * scale;
  // Centres the fitted image: continuing the example, left = 0 and top = (800 - 400) / 2 = 200,
  // giving the box (0, 200, 800, 600).
  const double left = (page_width - width) / 2.0;
  const double top = (page_height - height) / 2.0;
  // Drawn fully opaque with smoothing; the result is whatever the context returns.
  return context.DrawImage(*pixels,
                           kgeom::DBox2D(left, top, left + width, top + height),
                           /*alpha=*/1.0f, /*smooth=*/true);
}

CompareImageScene::CompareImageScene() = default;

CompareImageScene::~CompareImageScene() = default;

const ClassType& CompareImageScene::GetClassType() const {
  return ImageScene::COMPARE_CLASS_TYPE;
}

bool CompareImageScene::DrawContent(const kgeom::Pipeline& pipeline,
                                    kestcontext::Context2D& context) const {
  // Same fitting as ImageScene, applied to this scene's own picture_.
  return ImageScene::DrawFitted(picture_.Get(), pipeline, context);
}

// DocumentScene

const ClassType DocumentScene::CLASS_TYPE(ids::kDocumentScene,
                                          &Scene2D::CLASS_TYPE,
                                          "kestk::DocumentScene");

// DocumentScene adds only its type identity here, with Scene2D as its parent.
DocumentScene::DocumentScene() = default;

DocumentScene::~DocumentScene() = default;

const ClassType& DocumentScene::GetClassType() const { return CLASS_TYPE; }

// The electronic-design scenes

const ClassType EcadBoardScene::CLASS_TYPE(ids::kEcadBoardScene,
                                           &Scene2D::CLASS_TYPE,
                                           "kestk::EcadBoardScene");

EcadBoardScene::EcadBoardScene() = default;

EcadBoardScene::~EcadBoardScene() = default;

const ClassType& EcadBoardScene::GetClassType() const { return CLASS_TYPE; }

// Board and schematic scenes are siblings under Scene2D, so neither one's chain includes the
// other's id.
const ClassType EcadSchematicScene::CLASS_TYPE(ids::kEcadSchematicScene,
                                               &Scene2D::CLASS_TYPE,
                                               "kestk::EcadSchematicScene");

EcadSchematicScene::EcadSchematicScene() = default;

EcadSchematicScene::~EcadSchematicScene() = default;

const ClassType& EcadSchematicScene::GetClassType() const { return CLASS_TYPE; }

}  // namespace kestk
