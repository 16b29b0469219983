#ifndef KESTK_SHAPE_VIEW_OBSERVER_H_
#define KESTK_SHAPE_VIEW_OBSERVER_H_

#include "kestk/view_observer.h"

namespace kestk {

// An observer of a 3D model view (ShapeView::RegisterObserver). It hears
// the notifications of every view (ViewObserver).
class ShapeViewObserver : public ViewObserver {
 public:
  ShapeViewObserver();

  // "ShapeViewObserver".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~ShapeViewObserver() override;
};

}  // namespace kestk

#endif  // KESTK_SHAPE_VIEW_OBSERVER_H_
