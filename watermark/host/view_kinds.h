#ifndef WATERMARK_HOST_VIEW_KINDS_H_
#define WATERMARK_HOST_VIEW_KINDS_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/view_observer.h"

namespace kestk {
class View;
}  // namespace kestk

namespace watermark {

class View;

// A kind of viewer view that carries a watermark: the view type the
// component is created for, the class type id of such views, and how the
// View observes one.
struct ViewKind {
  const char* view_type;  // "shapeview", "drawingview", ...
  unsigned class_id;      // kestk::class_type_ids
  // Makes the kind's observer, which passes watermark changes on to
  // `actor`, hands it to the world to manage (when there is a world) and
  // registers it with `view`. Null, registering nothing, when `view` is not
  // of the kind's class.
  kcore::SmartPtr<kestk::ViewObserver> (*register_observer)(kestk::View& view,
                                                            View* actor);
  // Unregisters `observer` (made by register_observer) from `view`;
  // nothing when `view` is not of the kind's class.
  void (*unregister_observer)(
      kestk::View& view, const kcore::SmartPtr<kestk::ViewObserver>& observer);
};

// The kind created for `view_type`, or null.
const ViewKind* FindViewKindByType(const std::string& view_type);
// The first kind, in the order shape, drawing, document, image, whose
// class `view` is or derives from; null for any other view.
const ViewKind* FindViewKindOf(const kestk::View& view);

}  // namespace watermark

#endif  // WATERMARK_HOST_VIEW_KINDS_H_
