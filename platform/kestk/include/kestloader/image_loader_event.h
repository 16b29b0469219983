#ifndef KESTLOADER_IMAGE_LOADER_EVENT_H_
#define KESTLOADER_IMAGE_LOADER_EVENT_H_

#include "kcore/symbol.h"
#include "kestk/base_async_event.h"

namespace kestloader {

// The event of an image load. The one who asks for the load keeps the
// image it loads into; the event only reports that the load has ended:
// success when the image holds the decoded picture, failure (with
// `GetErrorText`) otherwise.
class ImageLoaderEvent : public kestk::BaseAsyncEvent {
 public:
  ImageLoaderEvent();

  // "ImageLoaderEvent".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~ImageLoaderEvent() override;
};

}  // namespace kestloader

#endif  // KESTLOADER_IMAGE_LOADER_EVENT_H_
