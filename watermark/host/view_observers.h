#ifndef WATERMARK_HOST_VIEW_OBSERVERS_H_
#define WATERMARK_HOST_VIEW_OBSERVERS_H_

#include "kestk/document_view_observer.h"
#include "kestk/drawing_view_observer.h"
#include "kestk/image_view_observer.h"
#include "kestk/shape_view_observer.h"

namespace watermark {

class View;

// What the four observers share: a plain link to their View, which the
// View cuts when it stops observing, so that a notification still on its
// way reaches nobody.
class WatermarkObserverLink {
 public:
  explicit WatermarkObserverLink(View* view) : view_(view) {}
  virtual ~WatermarkObserverLink() = default;
  void DetachView() { view_ = nullptr; }

 protected:
  // A changed watermark URL or flag: the View checks it again.
  void WatermarkChanged();

 private:
  View* view_;  // cut by the View
};

// The observer of one kind of view; all it does is pass the view's
// watermark changes on to its View.
template <class Base>
class WatermarkViewObserver : public Base, public WatermarkObserverLink {
 public:
  explicit WatermarkViewObserver(View* view) : WatermarkObserverLink(view) {}
  void OnWatermarkChange() override { WatermarkChanged(); }
};

using WatermarkShapeViewObserver =
    WatermarkViewObserver<kestk::ShapeViewObserver>;
using WatermarkDrawingViewObserver =
    WatermarkViewObserver<kestk::DrawingViewObserver>;
using WatermarkDocumentViewObserver =
    WatermarkViewObserver<kestk::DocumentViewObserver>;
using WatermarkImageViewObserver =
    WatermarkViewObserver<kestk::ImageViewObserver>;

}  // namespace watermark

#endif  // WATERMARK_HOST_VIEW_OBSERVERS_H_
