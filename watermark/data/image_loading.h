#ifndef WATERMARK_DATA_IMAGE_LOADING_H_
#define WATERMARK_DATA_IMAGE_LOADING_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/image.h"
#include "kestloader/file_event.h"
#include "kestloader/image_loader_event.h"

namespace kplat {
class Semaphore;
}  // namespace kplat

namespace watermark {

class WMDataGlobal;
class WMDataImagePrimitive;

// The load of one image primitive's image. The world holds it while it is
// pending; the primitive holds it too, so that it can withdraw it. Its
// completion, on the viewer thread, hands the image to the primitive
// whatever the status, unless the primitive has let go of it.
class ImageLoaderEvent : public kestloader::ImageLoaderEvent {
 public:
  ImageLoaderEvent(WMDataImagePrimitive* primitive,
                   const kcore::SmartPtr<kestk::Image>& image);

  // "ImageLoaderEvent".
  kcore::Symbol GetObjectClass() const override;

  // Cuts the link to the primitive and cancels the load: the completion,
  // if it still comes, reaches nobody. Viewer thread.
  void Detach();

  const kcore::SmartPtr<kestk::Image>& GetImage() const { return image_; }

 protected:
  ~ImageLoaderEvent() override;
  void OnComplete(EventStatus status) override;

 private:
  WMDataImagePrimitive* primitive_;  // cleared by Detach
  const kcore::SmartPtr<kestk::Image> image_;
};

// Withdraws `event` from its primitive (see ImageLoaderEvent::Detach).
void DetachImageLoad(ImageLoaderEvent& event);

// The fetch of one file for a synchronous caller: its completion stores
// the status and signals the caller's semaphore.
class GetFileSyncEvent : public kestloader::FileEvent {
 public:
  // "semaphore" must outlive the event's completion or its detachment.
  explicit GetFileSyncEvent(kplat::Semaphore* semaphore);

  // The completion's status; kFailure until then.
  int GetSyncStatus() const { return status_; }

 protected:
  ~GetFileSyncEvent() override;
  void OnComplete(EventStatus status) override;

 private:
  kplat::Semaphore* semaphore_;
  int status_ = kFailure;
};

// The local file that an image reference names, for a definition written
// for the document view: a "file:///" URL gives its path, an http(s) URL
// is fetched (waiting for the viewer's loader, bounded by its timeouts),
// and anything else, or a fetch that fails, gives the URL itself.
//
// The wait for a fetch runs, on the viewer thread, only the fetch's own
// completion (see kplat::Semaphore); every other queued task runs after
// this returns, so nothing the caller uses is changed or freed meanwhile.
std::string ResolveImageToLocalFile(const std::string& reference,
                                    WMDataGlobal& global);

}  // namespace watermark

#endif  // WATERMARK_DATA_IMAGE_LOADING_H_
