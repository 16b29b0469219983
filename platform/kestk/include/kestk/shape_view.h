#ifndef KESTK_SHAPE_VIEW_H_
#define KESTK_SHAPE_VIEW_H_

#include "kcore/smart_ptr.h"
#include "kestk/shape_view_observer.h"
#include "kestk/view.h"

namespace kestk {

// A view of a 3D model, a ShapeScene (class type id 19).
// Component factories know it as "shapeview". Viewer thread only.
class ShapeView : public View {
 public:
  static const ClassType CLASS_TYPE;

  // A view of the current world; see View.
  ShapeView();

  const ClassType& GetClassType() const override;
  // "shapeview".
  const char* GetComponentViewType() const override;

  // Registers `observer` for this view's notifications. With `first` true
  // it is notified before the observers registered with false (within
  // either group in the order of registration). Returns false, changing
  // nothing, for null, an observer registered already, or a closed view.
  bool RegisterObserver(const kcore::SmartPtr<ShapeViewObserver>& observer,
                        bool first);
  // Unregisters `observer` and drops the view's reference to it. Returns
  // false when it was not registered here.
  bool UnregisterObserver(const kcore::SmartPtr<ShapeViewObserver>& observer);

 protected:
  ~ShapeView() override;
};

}  // namespace kestk

#endif  // KESTK_SHAPE_VIEW_H_
