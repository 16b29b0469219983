#ifndef TOOLS_WATERMARK_SCENE_SETUP_H_
#define TOOLS_WATERMARK_SCENE_SETUP_H_

#include "kcore/smart_ptr.h"
#include "kestk/image.h"
#include "kestk/scene.h"
#include "kestk/shape_scene.h"
#include "kestk/view.h"
#include "tools/watermark/options.h"
#include "watermark/data/wm_data.h"

namespace wmtool {

// The view that shows a scene of `kind`, as the viewer makes it: a shape
// view for 3D models, a drawing view for the drawing and electronic-design
// kinds, an image view for the image kinds and a document view for
// documents. It joins the current world; the caller closes it.
kcore::SmartPtr<kestk::View> MakeView(SceneKind kind);

// The scene of `options.scene`, set up from the options:
// - every 2D scene names the displayed file (--file; for the image kinds
//   the file name of `picture`'s URL when --file is not given); without a
//   name it has no viewable source;
// - model and model-drawing scenes show a model instance (see
//   MakeShapeScene); a model drawing is a drawing scene in the mode of
//   drawings made from a model, with that model's shape scene;
// - the image kinds show `picture` (may be null: a white page).
kcore::SmartPtr<kestk::Scene> MakeScene(
    const ViewOptions& options, const kcore::SmartPtr<kestk::Image>& picture);

// A shape scene showing the model instance of the options: a tree whose
// root is named --root (else --component, else "Model"); when both --root
// and a different --component are given, the instance is a child of the
// root named --component, else it is the root. --path sets the instance's
// path and each --property is added, in order, to its component.
kcore::SmartPtr<kestk::ShapeScene> MakeShapeScene(const ViewOptions& options);

// The page of the definition that a view of `kind` shows.
watermark::WMData::EViewType PageShownFor(SceneKind kind);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SCENE_SETUP_H_
