#include "tools/watermark/session/scene_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/view_options.h"

namespace wmtool {
namespace {

using watermark::WMData;
using Picture = kcore::SmartPtr<kestk::Image>;

constexpr char kDefaultModelName[] = "Model";

template <class V>
kcore::SmartPtr<kestk::View> NewView() {
  return new V();
}

// Names the displayed file of a 2D scene (see SceneKind::make_scene).
void SetSource(kestk::Scene2D& scene, const ViewOptions& options,
               const Picture& picture) {
  std::string name;
  if (options.file) {
    name = *options.file;
  } else if (options.scene->picture && picture) {
    name = BaseName(picture->GetURL().str());
  }
  if (name.empty()) return;
  scene.SetViewableSource(
      new kestk::ViewableSource(kcore::Symbol(name), kcore::Symbol(name)));
}

// A 2D scene of class S naming the displayed file.
template <class S>
kcore::SmartPtr<kestk::Scene> New2DScene(const ViewOptions& options,
                                         const Picture& picture) {
  kcore::SmartPtr<S> scene(new S());
  SetSource(*scene, options, picture);
  return scene;
}

// A picture scene of class S showing `picture`.
template <class S>
kcore::SmartPtr<kestk::Scene> NewPictureScene(const ViewOptions& options,
                                              const Picture& picture) {
  kcore::SmartPtr<S> scene(new S());
  scene->SetPicture(picture);
  SetSource(*scene, options, picture);
  return scene;
}

kcore::SmartPtr<kestk::Scene> NewModelScene(const ViewOptions& options,
                                            const Picture&) {
  return MakeShapeScene(options);
}

// A drawing made from a 3D model: a drawing scene in the mode of drawings
// made from a model, with that model's shape scene.
kcore::SmartPtr<kestk::Scene> NewModelDrawingScene(const ViewOptions& options,
                                                   const Picture& picture) {
  kcore::SmartPtr<kestk::DrawingScene> scene(new kestk::DrawingScene());
  scene->mode = kestk::DrawingScene::kModeFromModel;
  scene->SetShapeScene(MakeShapeScene(options));
  SetSource(*scene, options, picture);
  return scene;
}

// The views as the viewer makes them: a shape view for 3D models, a
// drawing view for the drawing and electronic-design kinds, an image view
// for the picture kinds and a document view for documents.
// Constant, so that a kind may be looked up during any static
// initialisation (ViewOptions names the default one).
constexpr SceneKind kSceneKinds[] = {
    {"model", "a 3D model (model instance)", true, false, WMData::eViewModel,
     NewView<kestk::ShapeView>, NewModelScene},
    {"drawing", "a 2D drawing", false, false, WMData::eViewDrawing,
     NewView<kestk::DrawingView>, New2DScene<kestk::DrawingScene>},
    {"drawing-compare", "two drawings compared", false, false,
     WMData::eViewDrawing, NewView<kestk::DrawingView>,
     New2DScene<kestk::CompareDrawingScene>},
    {"model-drawing", "a drawing made from a 3D model\n(model instance)", true,
     false, WMData::eViewDrawing, NewView<kestk::DrawingView>,
     NewModelDrawingScene},
    {"image", "a raster image", false, true, WMData::eViewImage,
     NewView<kestk::ImageView>, NewPictureScene<kestk::ImageScene>},
    {"image-compare", "two images compared", false, true, WMData::eViewImage,
     NewView<kestk::ImageView>, NewPictureScene<kestk::CompareImageScene>},
    {"document", "a document", false, false, WMData::eViewDocument,
     NewView<kestk::DocumentView>, New2DScene<kestk::DocumentScene>},
    {"ecad", "electronic design (class 75)", false, false, WMData::eViewEcad,
     NewView<kestk::DrawingView>, New2DScene<kestk::EcadBoardScene>},
    {"ecad2", "electronic design (class 76)", false, false, WMData::eViewEcad,
     NewView<kestk::DrawingView>, New2DScene<kestk::EcadSchematicScene>},
};

constexpr char kDefaultSceneKind[] = "drawing";

}  // namespace

SceneKindRange SceneKinds() {
  return {std::begin(kSceneKinds), std::end(kSceneKinds)};
}

const SceneKind* FindSceneKind(const std::string& name) {
  for (const SceneKind& kind : kSceneKinds) {
    if (name == kind.name) return &kind;
  }
  return nullptr;
}

const SceneKind* DefaultSceneKind() { return FindSceneKind(kDefaultSceneKind); }

const SceneKind* SceneKindShowing(WMData::EViewType page) {
  for (const SceneKind& kind : kSceneKinds) {
    if (kind.page == page) return &kind;
  }
  return nullptr;
}

std::string SceneKindNames() {
  std::string list;
  for (const SceneKind& kind : kSceneKinds) {
    if (!list.empty()) list += ", ";
    list += kind.name;
  }
  return list;
}

std::string SceneKindHelp() {
  size_t width = 0;
  for (const SceneKind& kind : kSceneKinds) {
    width = std::max(width, std::strlen(kind.name));
  }
  std::string lines;
  for (const SceneKind& kind : kSceneKinds) {
    if (!lines.empty()) lines += '\n';
    lines += std::string("  ") + kind.name;
    lines.append(width + 2 - std::strlen(kind.name), ' ');
    for (const char* c = kind.help; *c != '\0'; ++c) {
      lines += *c;
      if (*c == '\n') lines.append(width + 4, ' ');
    }
  }
  return lines;
}

kcore::SmartPtr<kestk::ShapeScene> MakeShapeScene(const ViewOptions& options) {
  const std::string root_name =
      options.root ? *options.root
                   : (options.component ? *options.component
                                        : std::string(kDefaultModelName));
  kcore::SmartPtr<kestk::Tree> tree =
      kestk::Tree::Create(kcore::Symbol(root_name));
  kcore::SmartPtr<kestk::Instance> instance = tree->GetRoot();
  if (options.root && options.component && *options.component != root_name) {
    instance = tree->AddInstance(instance, kcore::Symbol(*options.component));
  }
  if (options.path) instance->SetInstancePath(*options.path);
  const kcore::SmartPtr<kestk::ComponentNode> component =
      instance->GetComponentNode();
  for (const std::string& assignment : options.properties) {
    component->AddPropertyAssignment(assignment);
  }
  // The scene keeps the tree (and so the root and the instance) alive;
  // until then `tree` does.
  kcore::SmartPtr<kestk::ShapeScene> scene(new kestk::ShapeScene());
  scene->SetCurrentInstance(instance);
  return scene;
}

}  // namespace wmtool
