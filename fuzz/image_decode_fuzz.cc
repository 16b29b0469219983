// Feeds arbitrary bytes to the PNG and JPEG decoders. A decode must either
// fail with a one-line reason or give one frame within the limits, whose
// every pixel can be read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kestimg/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const kcore::SmartPtr<kestimg::Image> image =
      kestimg::DecodeImage(data, size, &error);
  if (!image) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const kcore::SmartPtr<kestimg::Frame> frame = image->GetFrame(0);
  if (image->GetNumFrames() != 1 || !frame || frame->IsEmpty() ||
      (frame->GetBitsPerPixel() != 24 && frame->GetBitsPerPixel() != 32) ||
      frame->GetWidth() > kestimg::kMaxDimension ||
      frame->GetHeight() > kestimg::kMaxDimension ||
      uint64_t{frame->GetWidth()} * frame->GetHeight() > kestimg::kMaxPixels) {
    std::abort();
  }
  // Read the first and the last byte, so that ASan checks the buffer size.
  volatile unsigned char sink = frame->GetRow(0)[0];
  sink = frame->GetRow(frame->GetHeight() - 1)[frame->GetStride() - 1];
  (void)sink;
  return 0;
}
