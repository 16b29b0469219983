#ifndef TOOLS_WATERMARK_SESSION_SCENE_TABLE_H_
#define TOOLS_WATERMARK_SESSION_SCENE_TABLE_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/image.h"
#include "kestk/scene.h"
#include "kestk/shape_scene.h"
#include "kestk/view.h"
#include "watermark/data/wm_data.h"

namespace wmtool {

struct ViewOptions;

// One kind of scene that a view can show, as --scene names it: a row of
// the scene table. Everything the command knows of a kind is here; the
// option, its help, the session's view and scene, and the page that check
// lays out all come from the rows.
struct SceneKind {
  const char* name;  // --scene NAME
  // Its line in the help of --scene; each further line (after '\n') is
  // shown under the first.
  const char* help;
  // True when the scene shows a model instance (--component, --root,
  // --path, --property).
  bool model_instance;
  // True when the scene shows a picture (--background).
  bool picture;
  // The page of the definition that a view of this kind shows.
  watermark::WMData::EViewType page;
  // The view that shows the scene, as the viewer makes it. It joins the
  // current world; the caller closes it.
  kcore::SmartPtr<kestk::View> (*make_view)();
  // The scene, set up from `options`: every 2D scene names the displayed
  // file (--file; for a picture scene the file name of `picture`'s URL
  // when --file is not given), and has no viewable source without a name;
  // a model-instance scene shows the instance of MakeShapeScene; a picture
  // scene shows `picture` (may be null: a white page).
  kcore::SmartPtr<kestk::Scene> (*make_scene)(
      const ViewOptions& options, const kcore::SmartPtr<kestk::Image>& picture);
};

// The rows of the table, for range-for.
struct SceneKindRange {
  const SceneKind* first;
  const SceneKind* last;
  const SceneKind* begin() const { return first; }
  const SceneKind* end() const { return last; }
};

// Every kind, in the order the help lists them; they live as long as the
// process, and every lookup below points at them. A new kind is one row of
// scene_table.cc (and its line in README's list of view options).
SceneKindRange SceneKinds();

// The kind named `name`; null for an unknown name.
const SceneKind* FindSceneKind(const std::string& name);

// The kind that views show when --scene is not given: "drawing".
const SceneKind* DefaultSceneKind();

// The first kind (in table order) whose view shows `page`; null for a page
// that no view shows (the markup page).
const SceneKind* SceneKindShowing(watermark::WMData::EViewType page);

// Every kind's name, in order, separated by ", ".
std::string SceneKindNames();

// The lines that list the kinds in the help of --scene: "  NAME  HELP" for
// each, the helps aligned in one column, lines separated by '\n' (none at
// the end).
std::string SceneKindHelp();

// A shape scene showing the model instance of the options: a tree whose
// root is named --root (else --component, else "Model"); when both --root
// and a different --component are given, the instance is a child of the
// root named --component, else it is the root. --path sets the instance's
// path and each --property is added, in order, to its component.
kcore::SmartPtr<kestk::ShapeScene> MakeShapeScene(const ViewOptions& options);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_SCENE_TABLE_H_
