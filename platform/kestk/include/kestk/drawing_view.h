#ifndef KESTK_DRAWING_VIEW_H_
#define KESTK_DRAWING_VIEW_H_

#include "kcore/smart_ptr.h"
#include "kestk/drawing_view_observer.h"
#include "kestk/view.h"

namespace kestk {

// A view of a 2D drawing, a DrawingScene or a
// CompareDrawingScene (class type id 32).
// Component factories know it as "drawingview". Viewer thread only.
class DrawingView : public View {
 public:
  static const ClassType CLASS_TYPE;

  // A view of the current world; see View.
  DrawingView();

  const ClassType& GetClassType() const override;
  // "drawingview".
  const char* GetComponentViewType() const override;

  // Registers `observer` for this view's notifications, after the
  // observers registered before. Returns false, changing nothing, for null,
  // an observer registered already, or a closed view.
  bool RegisterObserver(const kcore::SmartPtr<DrawingViewObserver>& observer);
  // Unregisters `observer` and drops the view's reference to it. Returns
  // false when it was not registered here.
  bool UnregisterObserver(const kcore::SmartPtr<DrawingViewObserver>& observer);

 protected:
  ~DrawingView() override;
};

}  // namespace kestk

#endif  // KESTK_DRAWING_VIEW_H_
