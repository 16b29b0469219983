#include "tools/watermark/stamp/job_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace wmtool {
namespace {

// How far into a JPEG file its frame header is looked for.
constexpr size_t kJpegHeaderWindow = 1 << 20;
// The bytes a pixel takes decoded and in the drawn watermark.
constexpr uint64_t kBytesPerPixel = 4 + 4;

unsigned BigEndian(const unsigned char* p, int bytes) {
  unsigned v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// The first `size` bytes of the file at `path` (fewer when it is shorter).
std::string Head(const std::string& path, size_t size) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  bytes.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, &bytes[done], size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

// The width and height a PNG's header chunk states.
bool PngSize(const std::string& path, unsigned* width, unsigned* height) {
  const std::string head = Head(path, 24);
  if (head.size() < 24 || head.compare(12, 4, "IHDR") != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  *width = BigEndian(p + 16, 4);
  *height = BigEndian(p + 20, 4);
  return true;
}

// The width and height a JPEG's frame header states.
bool JpegSize(const std::string& path, unsigned* width, unsigned* height) {
  const std::string head = Head(path, kJpegHeaderWindow);
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  size_t at = 2;  // after the start of image
  while (at + 9 <= head.size()) {
    if (p[at] != 0xFF) return false;
    const unsigned marker = p[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const unsigned length = BigEndian(p + at + 2, 2);
    // A start of frame: every 0xCn but the tables 0xC4, 0xC8 and 0xCC.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
        marker != 0xCC) {
      *height = BigEndian(p + at + 5, 2);
      *width = BigEndian(p + at + 7, 2);
      return true;
    }
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

}  // namespace

uint64_t EstimateJobMemory(const StampJob& job) {
  unsigned width = 0;
  unsigned height = 0;
  bool known = false;
  switch (job.kind) {
    case InputKind::kPng:
      known = PngSize(job.path, &width, &height);
      break;
    case InputKind::kJpeg:
      known = JpegSize(job.path, &width, &height);
      break;
    case InputKind::kPdf:
      break;
  }
  return known ? uint64_t{width} * height * kBytesPerPixel : 0;
}

}  // namespace wmtool
