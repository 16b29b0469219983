// The loader's and the world's event classes.
#include "kestloader/file_event.h"
#include "kestloader/image_loader_event.h"
#include "kestloader/property_loader_event.h"

namespace kestloader {

// Gives three loader event classes their default construction and destruction, and a class name
// that GetObjectClass returns as a Symbol spelled like the class itself.
FileEvent::FileEvent() = default;
FileEvent::~FileEvent() = default;
// The Symbol is built from the literal on each call, not held in a member.
kcore::Symbol FileEvent::GetObjectClass() const {
  return kcore::Symbol("FileEvent");
}

PropertyLoaderEvent::PropertyLoaderEvent() = default;
PropertyLoaderEvent::~PropertyLoaderEvent() = default;
kcore::Symbol PropertyLoaderEvent::GetObjectClass() const {
  return kcore::Symbol("PropertyLoaderEvent");
}

ImageLoaderEvent::ImageLoaderEvent() = default;
ImageLoaderEvent::~ImageLoaderEvent() = default;
kcore::Symbol ImageLoaderEvent::GetObjectClass() const {
  return kcore::Symbol("ImageLoaderEvent");
}

}  // namespace kestloader
