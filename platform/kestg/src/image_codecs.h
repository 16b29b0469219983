#ifndef KESTG_SRC_IMAGE_CODECS_H_
#define KESTG_SRC_IMAGE_CODECS_H_

// What the image front end (image.cc) shares with the PNG and JPEG codecs.
// Not installed: only the library's own sources include it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kcore/smart_ptr.h"
#include "kestimg/image.h"

namespace kestimg {
namespace internal {

// True when `data` starts with the signature of the format.
bool HasPngSignature(const unsigned char* data, size_t size);
bool HasJpegSignature(const unsigned char* data, size_t size);

// Decoders behind DecodeImage, which has checked the signature. Same
// contract: null with a one-line reason in `error` (never null) on failure.
kcore::SmartPtr<Image> DecodePng(const unsigned char* data, size_t size,
                                 std::string* error);
kcore::SmartPtr<Image> DecodeJpeg(const unsigned char* data, size_t size,
                                  std::string* error);

// True when a picture of `width` x `height` fits the frame limits
// (kMaxDimension, kMaxPixels); otherwise false with the reason in `error`.
bool CheckPictureSize(const char* format, uint64_t width, uint64_t height,
                      std::string* error);

// Sets `*error` to `reason` when the caller asked for a reason.
inline void SetError(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
}

}  // namespace internal
}  // namespace kestimg

#endif  // KESTG_SRC_IMAGE_CODECS_H_
