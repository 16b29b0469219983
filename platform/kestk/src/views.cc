// The four kinds of view, their observers, and the view actor.
#include "kestk/class_type_ids.h"
#include "kestk/document_view.h"
#include "kestk/drawing_view.h"
#include "kestk/image_view.h"
#include "kestk/shape_view.h"
#include "kestk/view_actor.h"
#include "kestk/view_observer.h"

namespace kestk {

namespace ids = class_type_ids;

// ViewObserver

ViewObserver::ViewObserver() = default;
// The base notifications do nothing, so an observer overrides only the ones it needs.
ViewObserver::~ViewObserver() = default;
void ViewObserver::OnNavigationSettingsChange() {}
void ViewObserver::OnWatermarkChange() {}
void ViewObserver::OnSetPickFilter() {}
void ViewObserver::OnSceneChange() {}
void ViewObserver::OnViewClose() {}
// Each observer kind reports its own class name.
kcore::Symbol ViewObserver::GetObjectClass() const {
  return kcore::Symbol("ViewObserver");
}

// ViewActor

ViewActor::ViewActor() = default;
ViewActor::~ViewActor() = default;
const char* ViewActor::GetDebugClassName() const { return "kestk::ViewActor"; }
// The base actor ignores the view it is given and does nothing when destroyed.
void ViewActor::Init(const kcore::SmartPtr<View>& /*view*/) {}
void ViewActor::Destroy() {}

// ShapeView

const ClassType ShapeView::CLASS_TYPE(ids::kShapeView, &View::CLASS_TYPE,
                                      "kestk::ShapeView");
// All four view kinds add nothing to View but their class type, their view type name and typed
// observer registration.
ShapeView::ShapeView() = default;
ShapeView::~ShapeView() = default;
const ClassType& ShapeView::GetClassType() const { return CLASS_TYPE; }
// The component view type string is what distinguishes one view kind from another at run time.
const char* ShapeView::GetComponentViewType() const { return "shapeview"; }
// ShapeView alone lets the caller place an observer among the first ones. The other kinds always
// register at the back.
bool ShapeView::RegisterObserver(
    const kcore::SmartPtr<ShapeViewObserver>& observer, bool first) {
  return AddObserver(observer, first);
}
// Returns false when the observer was not registered.
bool ShapeView::UnregisterObserver(
    const kcore::SmartPtr<ShapeViewObserver>& observer) {
  return RemoveObserver(observer);
}

ShapeViewObserver::ShapeViewObserver() = default;
ShapeViewObserver::~ShapeViewObserver() = default;
kcore::Symbol ShapeViewObserver::GetObjectClass() const {
  return kcore::Symbol("ShapeViewObserver");
}

// DrawingView

const ClassType DrawingView::CLASS_TYPE(ids::kDrawingView, &View::CLASS_TYPE,
                                        "kestk::DrawingView");
// DrawingView follows the same pattern, with "drawingview" as its type name.
DrawingView::DrawingView() = default;
DrawingView::~DrawingView() = default;
const ClassType& DrawingView::GetClassType() const { return CLASS_TYPE; }
const char* DrawingView::GetComponentViewType() const { return "drawingview"; }
bool DrawingView::RegisterObserver(
    const kcore::SmartPtr<DrawingViewObserver>& observer) {
  // An observer already registered, or a closed view, gives false.
  return AddObserver(observer, /*first=*/false);
}
bool DrawingView::UnregisterObserver(
    const kcore::SmartPtr<DrawingViewObserver>& observer) {
  return RemoveObserver(observer);
}

DrawingViewObserver::DrawingViewObserver() = default;
DrawingViewObserver::~DrawingViewObserver() = default;
kcore::Symbol DrawingViewObserver::GetObjectClass() const {
  return kcore::Symbol("DrawingViewObserver");
}

// DocumentView

const ClassType DocumentView::CLASS_TYPE(ids::kDocumentView, &View::CLASS_TYPE,
                                         "kestk::DocumentView");
// DocumentView follows the same pattern, with "documentview" as its type name.
DocumentView::DocumentView() = default;
DocumentView::~DocumentView() = default;
const ClassType& DocumentView::GetClassType() const { return CLASS_TYPE; }
const char* DocumentView::GetComponentViewType() const {
  return "documentview";
}
bool DocumentView::RegisterObserver(
    const kcore::SmartPtr<DocumentViewObserver>& observer) {
  return AddObserver(observer, /*first=*/false);
}
bool DocumentView::UnregisterObserver(
    const kcore::SmartPtr<DocumentViewObserver>& observer) {
  return RemoveObserver(observer);
}

DocumentViewObserver::DocumentViewObserver() = default;
DocumentViewObserver::~DocumentViewObserver() = default;
kcore::Symbol DocumentViewObserver::GetObjectClass() const {
  return kcore::Symbol("DocumentViewObserver");
}

// ImageView

const ClassType ImageView::CLASS_TYPE(ids::kImageView, &View::CLASS_TYPE,
                                      "kestk::ImageView");
// ImageView follows the same pattern, with "imageview" as its type name.
ImageView::ImageView() = default;
ImageView::~ImageView() = default;
const ClassType& ImageView::GetClassType() const { return CLASS_TYPE; }
const char* ImageView::GetComponentViewType() const { return "imageview"; }
bool ImageView::RegisterObserver(
    const kcore::SmartPtr<ImageViewObserver>& observer) {
  return AddObserver(observer, /*first=*/false);
}
bool ImageView::UnregisterObserver(
    const kcore::SmartPtr<ImageViewObserver>& observer) {
  return RemoveObserver(observer);
}

ImageViewObserver::ImageViewObserver() = default;
ImageViewObserver::~ImageViewObserver() = default;
// The class name matches the observer kind, as for the other observers.
kcore::Symbol ImageViewObserver::GetObjectClass() const {
  return kcore::Symbol("ImageViewObserver");
}

}  // namespace kestk
