#ifndef KESTK_IMAGE_VIEW_H_
#define KESTK_IMAGE_VIEW_H_

#include "kcore/smart_ptr.h"
#include "kestk/image_view_observer.h"
#include "kestk/view.h"

namespace kestk {

// A view of a raster image, an ImageScene or a
// CompareImageScene (class type id 29).
// Component factories know it as "imageview". Viewer thread only.
class ImageView : public View {
 public:
  static const ClassType CLASS_TYPE;

  // A view of the current world; see View.
  ImageView();

  const ClassType& GetClassType() const override;
  // "imageview".
  const char* GetComponentViewType() const override;

  // Registers `observer` for this view's notifications, after the
  // observers registered before. Returns false, changing nothing, for null,
  // an observer registered already, or a closed view.
  bool RegisterObserver(const kcore::SmartPtr<ImageViewObserver>& observer);
  // Unregisters `observer` and drops the view's reference to it. Returns
  // false when it was not registered here.
  bool UnregisterObserver(const kcore::SmartPtr<ImageViewObserver>& observer);

 protected:
  ~ImageView() override;
};

}  // namespace kestk

#endif  // KESTK_IMAGE_VIEW_H_
