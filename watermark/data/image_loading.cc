// Loading the images of image primitives through the viewer's loader, the
// transparency override, and resolving image references to local files.

#include "watermark/data/image_loading.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "kestimg/image.h"
#include "kestk/preferences.h"
#include "kestk/world.h"
#include "kestloader/loader.h"
#include "kplat/environment.h"
#include "kplat/kest_tracer.h"
#include "kplat/semaphore.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"

namespace watermark {
namespace {

constexpr char kTransparencyVariable[] = "KEST_WATERMARK_OVERRIDE_TRANSPARENCY";

std::string UrlForReference(const std::string& reference,
                            const WMDataGlobal& global) {
  if (!global.preferences) return reference;
  return global.preferences->GetURLForFile(reference, kcore::Symbol::EMPTY);
}

// The leading decimal number of `text` as atof reads it in the "C" locale
// (0 when there is none), whatever locale the host has set: under a
// comma-decimal locale atof would stop at the point of "0.25".
double ReadCNumber(const std::string& text) {
  static const locale_t c_numeric = ::newlocale(LC_NUMERIC_MASK, "C", nullptr);
  if (c_numeric == nullptr) return std::atof(text.c_str());
  return ::strtod_l(text.c_str(), nullptr, c_numeric);
}

// The alpha byte of SetImageTransparency.
uint8_t AlphaByte(float alpha) {
  if (std::isnan(alpha)) return 255;  // not a number: leave the image opaque
  if (alpha <= 0.0f) return 0;
  if (alpha >= 1.0f) return 255;
  return static_cast<uint8_t>(std::floor(alpha * 255.0f));
}

}  // namespace

// ImageLoaderEvent

ImageLoaderEvent::ImageLoaderEvent(WMDataImagePrimitive* primitive,
                                   const kcore::SmartPtr<kestk::Image>& image)
    : primitive_(primitive), image_(image) {}

ImageLoaderEvent::~ImageLoaderEvent() = default;

kcore::Symbol ImageLoaderEvent::GetObjectClass() const {
  static const kcore::Symbol kClass("ImageLoaderEvent");
  return kClass;
}

void ImageLoaderEvent::Detach() {
  primitive_ = nullptr;
  Cancel();
}

void ImageLoaderEvent::OnComplete(EventStatus /*status*/) {
  // Success or not, the primitive gets the image object and stops loading.
  WMDataImagePrimitive* primitive = primitive_;
  primitive_ = nullptr;
  if (primitive != nullptr) primitive->OnImageLoaded(image_);
}

void DetachImageLoad(ImageLoaderEvent& event) { event.Detach(); }

// GetFileSyncEvent

GetFileSyncEvent::GetFileSyncEvent(kplat::Semaphore* semaphore)
    : semaphore_(semaphore) {
  // A wait on the semaphore on the viewer thread runs this completion and
  // nothing else.
  if (semaphore_ != nullptr) SetWaitingSemaphore(*semaphore_);
}

GetFileSyncEvent::~GetFileSyncEvent() = default;

void GetFileSyncEvent::OnComplete(EventStatus status) {
  status_ = status;  // before the signal: the waiter reads it next
  if (semaphore_ != nullptr) semaphore_->Signal();
}

std::string ResolveImageToLocalFile(const std::string& reference,
                                    WMDataGlobal& global) {
  const std::string url = UrlForReference(reference, global);
  static constexpr char kFilePrefix[] = "file:///";
  if (url.compare(0, sizeof kFilePrefix - 1, kFilePrefix) == 0) {
    // "file:///a/b.png" names the local path "/a/b.png": the third slash
    // begins the path.
    return url.substr(sizeof kFilePrefix - 2);
  }
  kcore::SmartPtr<kestloader::Loader> loader = kestloader::Loader::GetLoader();
  kcore::SmartPtr<kestk::World> world = kestk::World::GetWorld();
  const bool is_http = url.find("http://") != std::string::npos ||
                       url.find("https://") != std::string::npos;
  if (!loader || !world || !is_http) return url;

  kplat::Semaphore semaphore(0);
  kcore::SmartPtr<GetFileSyncEvent> event(new GetFileSyncEvent(&semaphore));
  world->ManageObject(event);
  loader->GetFileForUrl(kcore::Symbol(url), kcore::Symbol::EMPTY, event.Get(),
                        true, false, kcore::Symbol::EMPTY,
                        kcore::Symbol::EMPTY);
  // The loader's timeouts end every fetch; the wait is bounded besides, so
  // that a loader or world that stops delivering cannot hang the writer.
  const kestloader::LoaderOptions& options = loader->GetOptions();
  const long bound_ms =
      options.connect_timeout_ms + options.total_timeout_ms + 5000;
  if (!semaphore.Wait(static_cast<unsigned>(bound_ms > 0 ? bound_ms : 30000))) {
    // A cancelled event never completes, so the semaphore is not touched
    // after this frame; one already completing signals promptly.
    if (!event->Cancel()) semaphore.Wait(0);
  }
  if (event->GetSyncStatus() == kestk::BaseAsyncEvent::kSuccess) {
    return event->GetFilePath().str();
  }
  kplat::KestTracer("watermark", "WMData")(
      kplat::kTraceWarning, "Failed to get file for url %s\n", url.c_str());
  return url;
}

void SetImageTransparency(const kcore::SmartPtr<kestk::Image>& image,
                          float alpha) {
  if (!image) return;
  const uint8_t alpha_byte = AlphaByte(alpha);
  const kcore::SmartPtr<kestimg::Image> data = image->GetImageData();
  if (!data || data->GetNumFrames() == 0) return;
  const kcore::SmartPtr<kestimg::Frame> first = data->GetFrame(0);
  if (!first || first->IsEmpty()) return;
  const unsigned w = first->GetWidth();
  const unsigned h = first->GetHeight();

  kcore::SmartPtr<kestimg::Image> rebuilt(new kestimg::Image());
  kcore::SmartPtr<kestimg::Frame> frame = rebuilt->AddFrame();
  if (!frame || !frame->AllocDirect(w, h, 32)) return;
  std::vector<unsigned char> row;
  try {
    row.resize(size_t{w} * 4);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The constant alpha scales the image's own: an opaque pixel (every
  // pixel of an image without transparency) takes it exactly, while what
  // was transparent stays transparent instead of showing as a box around a
  // logo.
  kestimg::Scanline line(w, 32);
  for (unsigned y = 0; y < h; ++y) {
    first->GetScanline(y, line);
    for (unsigned x = 0; x < w; ++x) {
      const unsigned char* px = line.GetPixel(x);
      row[4 * x] = px[0];
      row[4 * x + 1] = px[1];
      row[4 * x + 2] = px[2];
      row[4 * x + 3] =
          static_cast<unsigned char>((px[3] * alpha_byte + 127) / 255);
    }
    frame->PutScanline(y, row.data());
  }
  image->SetImageData(rebuilt);
}

// The loading operations of WMDataImagePrimitive.

void WMDataImagePrimitive::ApplyTransparency(
    const kcore::SmartPtr<kestk::Image>& image, float alpha) {
  if (!image || !image->GetImageData()) return;  // nothing to make translucent
  const int alpha_byte = AlphaByte(alpha);
  if (page_ != nullptr) {
    WMDataPage::iterator it;
    for (WMDataPrimitive* p =
             page_->GetFirstPrimitive(it, WMDataPage::eImagePrimitive);
         p != nullptr;
         p = page_->GetNextPrimitive(it, WMDataPage::eImagePrimitive)) {
      const auto* other = static_cast<const WMDataImagePrimitive*>(p);
      if (other == this || other->translucent_alpha_ != alpha_byte ||
          !other->bitmap_ || other->bitmap_ == image ||
          other->bitmap_->GetURL() != image->GetURL()) {
        continue;
      }
      const kcore::SmartPtr<kestimg::Image> copy =
          other->bitmap_->GetImageData();
      if (!copy) continue;
      image->SetImageData(copy);
      translucent_alpha_ = alpha_byte;
      return;
    }
  }
  SetImageTransparency(image, alpha);
  translucent_alpha_ = alpha_byte;
}

void WMDataImagePrimitive::Initialise(WMDataGlobal& global) {
  kplat::KestNullTracer("watermark", "WMData")(
      kplat::kTraceInfo, "Need to load Image %s\n", image_.c_str());
  if (bitmap_) return;
  // A load already under way delivers this image; a second one would only
  // race it.
  if (pending_load_) return;

  kcore::SmartPtr<kestk::Image> image(new kestk::Image());
  image->SetURL(kcore::Symbol(UrlForReference(image_, global)));
  kcore::SmartPtr<ImageLoaderEvent> event(new ImageLoaderEvent(this, image));
  kcore::SmartPtr<kestk::World> world = kestk::World::GetWorld();
  kcore::SmartPtr<kestloader::Loader> loader = kestloader::Loader::GetLoader();
  if (!world || !loader) return;  // nothing can load it: it stays loading
  pending_load_ = event;
  world->ManageObject(event);
  loader->LoadImage(image, event.Get(), kcore::Symbol::EMPTY);
}

void WMDataImagePrimitive::OnImageLoaded(
    const kcore::SmartPtr<kestk::Image>& image) {
  if (kplat::Environment::Test(kTransparencyVariable)) {
    const std::string value = kplat::Environment::Get(kTransparencyVariable);
    const float alpha =
        value.empty() ? 0.6f : 1.0f - static_cast<float>(ReadCNumber(value));
    ApplyTransparency(image, alpha);
  }
  if (bitmap_ != image) bitmap_ = image;
  pending_load_.Reset();
  if (page_ != nullptr) page_->_PrimitiveLoadComplete();
}

}  // namespace watermark
