#ifndef KESTG_SRC_IMAGE_CODECS_H_
#define KESTG_SRC_IMAGE_CODECS_H_

// What the image front end (image.cc) shares with the PNG and JPEG codecs.
// Not installed: only the library's own sources include it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kcore/smart_ptr.h"
#include "kestimg/image.h"

namespace kestimg {
namespace internal {

// The encoded bytes a decoder reads: a buffer in memory (`data`, `size`)
// or an open file (`file`, positioned at its start), and in both cases the
// first bytes of the input (`head`, `head_size`), which tell the format.
struct Source {
  const unsigned char* data = nullptr;
  size_t size = 0;
  std::FILE* file = nullptr;
  const unsigned char* head = nullptr;
  size_t head_size = 0;
  // Holds the head of a file.
  unsigned char head_buffer[64] = {};
};

// True when `data` starts with the signature of the format.
bool HasPngSignature(const unsigned char* data, size_t size);
bool HasJpegSignature(const unsigned char* data, size_t size);

// Decoders behind DecodeImage and DecodeImageFile, which have checked the
// signature. Same contract: null with a one-line reason in `error` (never
// null) on failure.
kcore::SmartPtr<Image> DecodePng(const Source& source,
                                 const DecodeLimits& limits,
                                 std::string* error);
kcore::SmartPtr<Image> DecodeJpeg(const Source& source,
                                  const DecodeLimits& limits,
                                  std::string* error);

// Decodes `jpeg` at `eighths`/8 of each side (1 to 8) into `pixels`, rows
// of 3 bytes a pixel, which must be the size that gives: `width` x `height`
// (ReducedSide). False, with the reason in `error`, when the data fails.
[[nodiscard]] bool DecodeJpegPixels(const EncodedJpeg& jpeg, unsigned eighths,
                                    unsigned char* pixels, unsigned width,
                                    unsigned height, std::string* error);
// A side of `side` pixels decoded at `eighths`/8, as libjpeg rounds it.
unsigned ReducedSide(unsigned side, unsigned eighths);

// True when a picture of `width` x `height` fits kMaxDimension and
// `limits.max_image_pixels`; otherwise false with the reason in `error`.
[[nodiscard]] bool CheckPictureSize(const char* format, uint64_t width,
                                    uint64_t height, const DecodeLimits& limits,
                                    std::string* error);

// Allocates the pixels of a decoded picture in `frame`
// (Frame::AllocDirectWithin with `limits.max_decoded_bytes_total`); false with
// the reason in `error`, naming the limit when it is the cause.
[[nodiscard]] bool AllocPixels(const char* format, Frame& frame, unsigned width,
                               unsigned height, unsigned bits_per_pixel,
                               const DecodeLimits& limits, std::string* error);

// Memory that a decoder needs besides the pixels, such as the coefficients
// of a progressive JPEG, counted in GetFrameBytesInUse while the object
// lives, so that it counts against `max_decoded_bytes_total` too.
class WorkingMemory {
 public:
  WorkingMemory() = default;
  WorkingMemory(const WorkingMemory&) = delete;
  WorkingMemory& operator=(const WorkingMemory&) = delete;
  ~WorkingMemory();

  // Counts `bytes` more, unless that would bring GetFrameBytesInUse above
  // `limits.max_decoded_bytes_total`; then false with the reason (naming the
  // limit) in `error`.
  [[nodiscard]] bool Reserve(const char* format, uint64_t bytes,
                             const DecodeLimits& limits, std::string* error);

 private:
  uint64_t bytes_ = 0;
};

// Sets `*error` to `reason` when the caller asked for a reason.
inline void SetError(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
}

}  // namespace internal
}  // namespace kestimg

#endif  // KESTG_SRC_IMAGE_CODECS_H_
