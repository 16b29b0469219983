// Reads arbitrary bytes as a picture file's headers: the resolution a PNG
// or JPEG states, a JPEG's EXIF orientation, and a PNG given a resolution
// of its own. Every answer must be in its range, a resolution put into a
// PNG must read back as the same resolution, and turning a small picture by
// the orientation read must move its corners where the orientation says.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestimg/image.h"
#include "tools/watermark/stamp/picture_header.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// The bytes as a file that lives in memory; its path, or "" on failure.
class MemoryFile {
 public:
  MemoryFile(const void* data, size_t size)
      : fd_(::memfd_create("picture", MFD_CLOEXEC)) {
    if (fd_ < 0 || ::write(fd_, data, size) != static_cast<ssize_t>(size)) {
      return;
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  const int fd_;
  std::string path_;
};

// The corners of a 3 x 2 picture whose pixels are numbered row by row,
// after it is turned by `orientation`, against where the orientation puts
// the stored picture's first pixel.
void CheckOriented(int orientation) {
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  Require(frame->AllocDirect(3, 2, 24));
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned x = 0; x < 3; ++x) frame->GetRow(y)[x * 3] = y * 3 + x + 1;
  }
  const kcore::SmartPtr<kestimg::Frame> out =
      wmtool::Oriented(frame, orientation);
  Require(out.Get() != nullptr);
  const bool swapped = orientation >= 5;
  Require(out->GetWidth() == (swapped ? 2u : 3u) &&
          out->GetHeight() == (swapped ? 3u : 2u));
  // Where the stored top-left pixel is shown: 1 top left, 2 top right,
  // 3 bottom right, 4 bottom left, 5 top left, 6 top right, 7 bottom
  // right, 8 bottom left.
  const unsigned right = out->GetWidth() - 1;
  const unsigned bottom = out->GetHeight() - 1;
  const unsigned xs[] = {0, right, right, 0};
  const unsigned ys[] = {0, 0, bottom, bottom};
  const int corner = (orientation - 1) % 4;
  Require(out->GetRow(ys[corner])[xs[corner] * 3] == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemoryFile file(data, size);
  if (file.path().empty()) return 0;
  const double density = wmtool::ReadPictureDensity(file.path());
  Require(std::isfinite(density) && density >= 0);
  const int orientation = wmtool::ReadJpegOrientation(file.path());
  Require(orientation >= 1 && orientation <= 8);
  CheckOriented(orientation);

  // A resolution from the first bytes, put into the input taken as a PNG.
  if (size < 2) return 0;
  const double dpi = (data[0] << 8 | data[1]) / 16.0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string with = wmtool::WithPngDensity(bytes, dpi);
  if (with == bytes) return 0;
  // Inserted after a header chunk of 13 bytes, the new chunk is the first
  // the reader meets.
  if (std::memcmp(bytes.data() + 8, "\0\0\0\x0d", 4) != 0 ||
      std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0) {
    return 0;
  }
  const MemoryFile stamped(with.data(), with.size());
  if (stamped.path().empty()) return 0;
  const double per_metre = std::round(dpi / 0.0254);
  const double read = wmtool::ReadPictureDensity(stamped.path());
  Require(std::fabs(read - per_metre * 0.0254) < 0.05);
  return 0;
}
