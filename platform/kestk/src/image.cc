/*
 * Keeps an image's URL, picture data and load-error text behind one mutex, so that loader workers
 * may set them while other threads read them.
 */
#include "kestk/image.h"

namespace kestk {

void Image::SetURL(const kcore::Symbol& url) {
  std::lock_guard<std::mutex> lock(mu_);
  url_ = url;
}

kcore::Symbol Image::GetURL() const {
  std::lock_guard<std::mutex> lock(mu_);
  return url_;
}

// The returned holder shares the same picture. It is copied under the lock, so a concurrent
// SetImageData cannot drop it mid-copy.
kcore::SmartPtr<kestimg::Image> Image::GetImageData() const {
  std::lock_guard<std::mutex> lock(mu_);
  return data_;
}

void Image::SetImageData(const kcore::SmartPtr<kestimg::Image>& data) {
  std::lock_guard<std::mutex> lock(mu_);
  data_ = data;
}

std::string Image::GetLoadError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return load_error_;
}

void Image::SetLoadError(const std::string& reason) {
  std::lock_guard<std::mutex> lock(mu_);
  load_error_ = reason;
}

}  // namespace kestk
