// Feeds arbitrary bytes to the PNG and JPEG decoders, from memory and from a
// file (which is read as it is decoded). A decode must either fail with a
// one-line reason or give one frame within the limits, whose every pixel
// can be read; both ways must give the same pixels. Every decode is made
// under a cap on all decoded pixels (16 MiB more than the process holds;
// 1 MiB for inputs of odd length), so that pictures near the size limit
// reach that limit's path, refused before their pixels are allocated, and
// no input costs the decoding and hashing of a quarter of a gigabyte (the
// decoding of pictures at the size limit is tested by the unit tests).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestimg/image.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// Checks a decode's result against the limits; true when it gave a picture.
bool CheckDecode(const kcore::SmartPtr<kestimg::Image>& image,
                 const std::string& error) {
  if (!image) {
    Require(!error.empty() && error.find('\n') == std::string::npos);
    return false;
  }
  const kcore::SmartPtr<kestimg::Frame> frame = image->GetFrame(0);
  Require(image->GetNumFrames() == 1 && frame && !frame->IsEmpty() &&
          (frame->GetBitsPerPixel() == 24 || frame->GetBitsPerPixel() == 32) &&
          frame->GetWidth() <= kestimg::kMaxDimension &&
          frame->GetHeight() <= kestimg::kMaxDimension &&
          uint64_t{frame->GetWidth()} * frame->GetHeight() <=
              kestimg::kMaxPixels);
  // Read the first and the last byte, so that ASan checks the buffer size.
  volatile unsigned char sink = frame->GetRow(0)[0];
  sink = frame->GetRow(frame->GetHeight() - 1)[frame->GetStride() - 1];
  (void)sink;
  return true;
}

// The size and a hash of the pixels of a decoded picture.
std::string Digest(const kcore::SmartPtr<kestimg::Image>& image) {
  const kestimg::Frame& frame = *image->GetFrame(0);
  // Eight bytes at a time: a picture at the size limit is 256 MiB, and a
  // byte-wise hash of it would cost more than its decode.
  uint64_t hash = 1469598103934665603u;
  for (unsigned y = 0; y < frame.GetHeight(); ++y) {
    const unsigned char* row = frame.GetRow(y);
    const size_t stride = frame.GetStride();
    size_t i = 0;
    for (; i + 8 <= stride; i += 8) {
      uint64_t word;
      std::memcpy(&word, row + i, 8);
      hash = (hash ^ word) * 1099511628211u;
    }
    for (; i < stride; ++i) hash = (hash ^ row[i]) * 1099511628211u;
  }
  return std::to_string(frame.GetWidth()) + "x" +
         std::to_string(frame.GetHeight()) + "x" +
         std::to_string(frame.GetBitsPerPixel()) + ":" + std::to_string(hash);
}

// The bytes as a file that lives in memory, or -1.
int MemoryFile(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestimg::DecodeLimits limits;
  limits.max_decoded_bytes_total =
      kestimg::GetFrameBytesInUse() +
      (size % 2 == 1 ? uint64_t{1} << 20 : uint64_t{16} << 20);
  std::string error;
  std::string digest;
  {
    // Released before the file is decoded: one picture at a time.
    const kcore::SmartPtr<kestimg::Image> image =
        kestimg::DecodeImage(data, size, &error, limits);
    if (CheckDecode(image, error)) digest = Digest(image);
  }
  const int fd = MemoryFile(data, size);
  if (fd < 0) return 0;
  std::string file_error;
  const kcore::SmartPtr<kestimg::Image> from_file = kestimg::DecodeImageFile(
      "/proc/self/fd/" + std::to_string(fd), &file_error, limits);
  ::close(fd);
  const bool decoded = CheckDecode(from_file, file_error);
  Require(decoded == !digest.empty());
  if (decoded) Require(Digest(from_file) == digest);
  return 0;
}
