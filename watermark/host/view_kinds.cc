/*
 * Builds a fixed table of the four view kinds that carry a watermark. Each entry pairs a view-type
 * string and a class id with register and unregister functions, all made from one template by the
 * kind's view, observer and watermark-observer classes. The View finds its kind by type string or
 * by the view's class, then calls the entry's function pointers to attach and later detach its
 * observer.
 */
#include "watermark/host/view_kinds.h"

#include "kestk/class_type_ids.h"
#include "kestk/document_view.h"
#include "kestk/drawing_view.h"
#include "kestk/image_view.h"
#include "kestk/shape_view.h"
#include "kestk/view.h"
#include "kestk/world.h"
#include "watermark/host/view_observers.h"

namespace watermark {
namespace {

namespace ids = kestk::class_type_ids;

// How each kind of view takes an observer: a shape view's watermark
// observer goes first among its observers.
bool AddObserver(kestk::ShapeView& view,
                 const kcore::SmartPtr<kestk::ShapeViewObserver>& observer) {
  // For a shape view with a shape-view observer, overload resolution picks this non-template
  // overload over the template below, because both match exactly.
  return view.RegisterObserver(observer, /*first=*/true);
}
template <class KindView, class KindObserver>
bool AddObserver(KindView& view,
                 const kcore::SmartPtr<KindObserver>& observer) {
  return view.RegisterObserver(observer);
}

template <class KindView, class KindObserver, class WatermarkObserver>
kcore::SmartPtr<kestk::ViewObserver> RegisterObserver(kestk::View& view,
                                                      View* actor) {
  // A view of another class gets a null result: no observer is made, managed or registered.
  auto* kind_view = dynamic_cast<KindView*>(&view);
  if (kind_view == nullptr) return kcore::SmartPtr<kestk::ViewObserver>();
  const kcore::SmartPtr<KindObserver> observer(new WatermarkObserver(actor));
  // A second counted reference to the same observer, typed as the base observer that the table's
  // function pointer returns.
  const kcore::SmartPtr<kestk::ViewObserver> result(observer.Get());
  if (const kcore::SmartPtr<kestk::World> world = kestk::World::GetWorld())
    world->ManageObject(kcore::SmartPtr<dom::ManagedObject>(result));
  AddObserver(*kind_view, observer);
  return result;
}

template <class KindView, class KindObserver, class WatermarkObserver>
void UnregisterObserver(kestk::View& view,
                        const kcore::SmartPtr<kestk::ViewObserver>& observer) {
  // Turns the observer back into the kind's observer type that the view registered.
  if (auto* kind_view = dynamic_cast<KindView*>(&view))
    kind_view->UnregisterObserver(kcore::DynamicCast<KindObserver>(observer));
}

template <class KindView, class KindObserver, class WatermarkObserver>
constexpr ViewKind Kind(const char* view_type, unsigned class_id) {
  // Being constexpr lets kViewKinds below be built from these calls at compile time.
  return {view_type, class_id,
          &RegisterObserver<KindView, KindObserver, WatermarkObserver>,
          &UnregisterObserver<KindView, KindObserver, WatermarkObserver>};
}

// The order here is the search order of both lookups below.
const ViewKind kViewKinds[] = {
    Kind<kestk::ShapeView, kestk::ShapeViewObserver,
         WatermarkShapeViewObserver>("shapeview", ids::kShapeView),
    Kind<kestk::DrawingView, kestk::DrawingViewObserver,
         WatermarkDrawingViewObserver>("drawingview", ids::kDrawingView),
    Kind<kestk::DocumentView, kestk::DocumentViewObserver,
         WatermarkDocumentViewObserver>("documentview", ids::kDocumentView),
    Kind<kestk::ImageView, kestk::ImageViewObserver,
         WatermarkImageViewObserver>("imageview", ids::kImageView),
};

}  // namespace

const ViewKind* FindViewKindByType(const std::string& view_type) {
  for (const ViewKind& kind : kViewKinds) {
    // An exact, case-sensitive byte comparison with the entry's type string.
    if (view_type == kind.view_type) return &kind;
  }
  return nullptr;
}

const ViewKind* FindViewKindOf(const kestk::View& view) {
  for (const ViewKind& kind : kViewKinds) {
    if (view.IsATypeOfId(kind.class_id)) return &kind;
  }
  return nullptr;
}

}  // namespace watermark
