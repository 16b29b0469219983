#ifndef KESTK_DRAWING_VIEW_OBSERVER_H_
#define KESTK_DRAWING_VIEW_OBSERVER_H_

#include "kestk/view_observer.h"

namespace kestk {

// An observer of a 2D drawing view (DrawingView::RegisterObserver). It hears
// the notifications of every view (ViewObserver).
class DrawingViewObserver : public ViewObserver {
 public:
  DrawingViewObserver();

  // "DrawingViewObserver".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~DrawingViewObserver() override;
};

}  // namespace kestk

#endif  // KESTK_DRAWING_VIEW_OBSERVER_H_
