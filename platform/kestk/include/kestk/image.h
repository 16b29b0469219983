#ifndef KESTK_IMAGE_H_
#define KESTK_IMAGE_H_

#include <mutex>
#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestimg/image.h"

namespace kestk {

// An image of the viewer: where it comes from (its URL) and, once loaded,
// its pixels. The loader fills the pixels on a worker thread before it
// completes the load on the viewer thread; the accessors are therefore
// thread-safe.
class Image : public kcore::RefCounted {
 public:
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  void SetURL(const kcore::Symbol& url);
  kcore::Symbol GetURL() const;

  // The pixels; empty until the image has loaded, and after a failed load.
  // Images loaded from the same URL may share their pixels: they are
  // never changed in place, only replaced.
  kcore::SmartPtr<kestimg::Image> GetImageData() const;
  void SetImageData(const kcore::SmartPtr<kestimg::Image>& data);

  // Why the last load failed, in one line (the loader's reason); empty
  // before any load and after a successful one.
  std::string GetLoadError() const;
  void SetLoadError(const std::string& reason);

 private:
  mutable std::mutex mu_;
  kcore::Symbol url_;
  kcore::SmartPtr<kestimg::Image> data_;
  std::string load_error_;
};

}  // namespace kestk

#endif  // KESTK_IMAGE_H_
