#ifndef KESTK_IMAGE_VIEW_OBSERVER_H_
#define KESTK_IMAGE_VIEW_OBSERVER_H_

#include "kestk/view_observer.h"

namespace kestk {

// An observer of a raster image view (ImageView::RegisterObserver). It hears
// the notifications of every view (ViewObserver).
class ImageViewObserver : public ViewObserver {
 public:
  ImageViewObserver();

  // "ImageViewObserver".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~ImageViewObserver() override;
};

}  // namespace kestk

#endif  // KESTK_IMAGE_VIEW_OBSERVER_H_
