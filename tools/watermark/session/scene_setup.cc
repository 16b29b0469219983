/*
 * Builds the view and the scene a session shows for a SceneKind, and names the definition page
 * that view shows. MakeView and PageShownFor map kinds through switches whose drawing-like cases
 * break out to a shared default after the switch. MakeScene builds the matching scene: model and
 * model-drawing kinds get a shape scene from MakeShapeScene, and the image kinds get the picture.
 * Each 2D scene MakeScene builds is passed to SetSource to name its displayed file.
 */
#include "tools/watermark/scene_setup.h"

#include <string>

#include "kestk/component_node.h"
#include "kestk/document_scene.h"
#include "kestk/document_view.h"
#include "kestk/drawing_scene.h"
#include "kestk/drawing_view.h"
#include "kestk/ecad_scene.h"
#include "kestk/image_scene.h"
#include "kestk/image_view.h"
#include "kestk/instance.h"
#include "kestk/scene_2d.h"
#include "kestk/shape_scene.h"
#include "kestk/shape_view.h"
#include "kestk/tree.h"
#include "kestk/viewable_source.h"
#include "tools/watermark/definition.h"

namespace wmtool {
namespace {

constexpr char kDefaultModelName[] = "Model";

// --file wins over the picture. The picture's URL is used only for kinds that show a picture and
// only when a picture exists. When both give an empty name, no viewable source is set at all.
void SetSource(kestk::Scene2D& scene, const ViewOptions& options,
               const kcore::SmartPtr<kestk::Image>& picture) {
  std::string name;
  if (options.file) {
    name = *options.file;
  } else if (ShowsPicture(options.scene) && picture) {
    name = BaseName(picture->GetURL().str());
  }
  if (name.empty()) return;
  scene.SetViewableSource(
      new kestk::ViewableSource(kcore::Symbol(name), kcore::Symbol(name)));
}

}  // namespace

kcore::SmartPtr<kestk::View> MakeView(SceneKind kind) {
  switch (kind) {
    case SceneKind::kModel:
      return new kestk::ShapeView();
    case SceneKind::kImage:
    case SceneKind::kImageCompare:
      return new kestk::ImageView();
    case SceneKind::kDocument:
      return new kestk::DocumentView();
    case SceneKind::kDrawing:
    case SceneKind::kDrawingCompare:
    case SceneKind::kModelDrawing:
    case SceneKind::kEcad:
    case SceneKind::kEcad2:
      // These kinds leave the switch and share the drawing view below, as does any value outside
      // the enum.
      break;
  }
  return new kestk::DrawingView();
}

kcore::SmartPtr<kestk::ShapeScene> MakeShapeScene(const ViewOptions& options) {
  // With --root A and --component B, the root is named A and a child B is added below. With only
  // --component B, the root is named B and the root itself is the instance.
  const std::string root_name =
      options.root ? *options.root
                   : (options.component ? *options.component
                                        : std::string(kDefaultModelName));
  kcore::SmartPtr<kestk::Tree> tree =
      kestk::Tree::Create(kcore::Symbol(root_name));
  kcore::SmartPtr<kestk::Instance> instance = tree->GetRoot();
  // A --component equal to the root's name adds no child, so the root is used as the instance.
  if (options.root && options.component && *options.component != root_name) {
    instance = tree->AddInstance(instance, kcore::Symbol(*options.component));
  }
  if (options.path) instance->SetInstancePath(*options.path);
  const kcore::SmartPtr<kestk::ComponentNode> component =
      instance->GetComponentNode();
  // Assignments are added in the order they appear in options.properties.
  for (const std::string& assignment : options.properties) {
    component->AddPropertyAssignment(assignment);
  }
  // The scene keeps the tree (and so the root and the instance) alive;
  // until then `tree` does.
  kcore::SmartPtr<kestk::ShapeScene> scene(new kestk::ShapeScene());
  scene->SetCurrentInstance(instance);
  return scene;
}

kcore::SmartPtr<kestk::Scene> MakeScene(
    const ViewOptions& options, const kcore::SmartPtr<kestk::Image>& picture) {
  switch (options.scene) {
    case SceneKind::kModel:
      return MakeShapeScene(options);
    case SceneKind::kDrawing:
    case SceneKind::kModelDrawing: {
      kcore::SmartPtr<kestk::DrawingScene> scene(new kestk::DrawingScene());
      // A model drawing differs from a plain drawing only in its from-model mode and its attached
      // shape scene; both kinds still get a source name.
      if (options.scene == SceneKind::kModelDrawing) {
        scene->mode = kestk::DrawingScene::kModeFromModel;
        scene->SetShapeScene(MakeShapeScene(options));
      }
      SetSource(*scene, options, picture);
      return scene;
    }
    case SceneKind::kDrawingCompare: {
      kcore::SmartPtr<kestk::CompareDrawingScene> scene(
          new kestk::CompareDrawingScene());
      SetSource(*scene, options, picture);
      return scene;
    }
    case SceneKind::kImage: {
      kcore::SmartPtr<kestk::ImageScene> scene(new kestk::ImageScene());
      scene->SetPicture(picture);
      SetSource(*scene, options, picture);
      return scene;
    }
    case SceneKind::kImageCompare: {
      kcore::SmartPtr<kestk::CompareImageScene> scene(
          new kestk::CompareImageScene());
      scene->SetPicture(picture);
      SetSource(*scene, options, picture);
      return scene;
    }
    case SceneKind::kDocument: {
      kcore::SmartPtr<kestk::DocumentScene> scene(new kestk::DocumentScene());
      SetSource(*scene, options, picture);
      return scene;
    }
    case SceneKind::kEcad: {
      kcore::SmartPtr<kestk::EcadBoardScene> scene(new kestk::EcadBoardScene());
      SetSource(*scene, options, picture);
      return scene;
    }
    case SceneKind::kEcad2: {
      kcore::SmartPtr<kestk::EcadSchematicScene> scene(
          new kestk::EcadSchematicScene());
      SetSource(*scene, options, picture);
      return scene;
    }
  }
  // Reached only for a kind value outside the enum, and it hands the caller a null scene.
  return nullptr;
}

watermark::WMData::EViewType PageShownFor(SceneKind kind) {
  switch (kind) {
    case SceneKind::kModel:
      return watermark::WMData::eViewModel;
    case SceneKind::kImage:
    case SceneKind::kImageCompare:
      return watermark::WMData::eViewImage;
    case SceneKind::kDocument:
      return watermark::WMData::eViewDocument;
    case SceneKind::kEcad:
    case SceneKind::kEcad2:
      return watermark::WMData::eViewEcad;
    case SceneKind::kDrawing:
    case SceneKind::kDrawingCompare:
    case SceneKind::kModelDrawing:
      break;
  }
  // The drawing kinds, and any value outside the enum, show the drawing page.
  return watermark::WMData::eViewDrawing;
}

}  // namespace wmtool
