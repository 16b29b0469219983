#include "kestimg/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "image_codecs.h"

namespace kestimg {

// ---------------------------------------------------------------------------
// Scanline, Frame, Image

Scanline::Scanline(unsigned width, unsigned bits_per_pixel)
    : width_(width),
      bits_(bits_per_pixel == 24 ? 24 : 32),
      data_(size_t{width} * (bits_ / 8), 0) {}

namespace {

// Copies `count` pixels from `src` (src_bytes per pixel, 3 or 4) to `dst`
// (dst_bytes per pixel): alpha is dropped going to 3 bytes and set opaque
// coming from 3 bytes.
void ConvertPixels(const unsigned char* src, unsigned src_bytes,
                   unsigned char* dst, unsigned dst_bytes, unsigned count) {
  if (count == 0) return;  // an empty line has no buffer to copy to
  if (src_bytes == dst_bytes) {
    std::memcpy(dst, src, size_t{count} * src_bytes);
    return;
  }
  for (unsigned x = 0; x < count; ++x, src += src_bytes, dst += dst_bytes) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    if (dst_bytes == 4) dst[3] = 255;
  }
}

}  // namespace

bool Frame::AllocDirect(unsigned width, unsigned height,
                        unsigned bits_per_pixel) {
  // Release the old pixels first, so that the old and new buffers are never
  // held at once.
  std::vector<unsigned char>().swap(pixels_);
  width_ = height_ = bits_ = 0;
  if (bits_per_pixel != 24 && bits_per_pixel != 32) return false;
  if (width == 0 || height == 0 || width > kMaxDimension ||
      height > kMaxDimension || uint64_t{width} * height > kMaxPixels) {
    return false;
  }
  try {
    pixels_.resize(size_t{width} * height * (bits_per_pixel / 8));
  } catch (const std::bad_alloc&) {
    std::vector<unsigned char>().swap(pixels_);
    return false;
  }
  width_ = width;
  height_ = height;
  bits_ = bits_per_pixel;
  return true;
}

bool Frame::GetScanline(unsigned y, Scanline& line) const {
  if (y >= height_) return false;
  ConvertPixels(GetRow(y), bits_ / 8, line.GetData(), line.GetBytesPerPixel(),
                std::min(width_, line.GetWidth()));
  return true;
}

bool Frame::PutScanline(unsigned y, const Scanline& line) {
  if (y >= height_) return false;
  ConvertPixels(line.GetData(), line.GetBytesPerPixel(), GetRow(y), bits_ / 8,
                std::min(width_, line.GetWidth()));
  return true;
}

bool Frame::PutScanline(unsigned y, const unsigned char* data) {
  if (y >= height_ || data == nullptr) return false;
  std::memcpy(GetRow(y), data, GetStride());
  return true;
}

kcore::SmartPtr<Frame> Image::AddFrame() {
  kcore::SmartPtr<Frame> frame(new Frame());
  frames_.push_back(frame);
  return frame;
}

void Image::AddFrame(const kcore::SmartPtr<Frame>& frame) {
  if (frame) frames_.push_back(frame);
}

// ---------------------------------------------------------------------------
// Decoding

namespace internal {

bool CheckPictureSize(const char* format, uint64_t width, uint64_t height,
                      std::string* error) {
  if (width == 0 || height == 0) {
    SetError(error, std::string(format) + ": picture has no pixels");
    return false;
  }
  if (width > kMaxDimension || height > kMaxDimension ||
      width * height > kMaxPixels) {
    SetError(error, std::string(format) + ": picture of " +
                        std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is larger than the limit (" +
                        std::to_string(kMaxDimension) + " a side, " +
                        std::to_string(kMaxPixels) + " in all)");
    return false;
  }
  return true;
}

}  // namespace internal

kcore::SmartPtr<Image> DecodeImage(const unsigned char* data, size_t size,
                                   std::string* error) {
  std::string reason;
  kcore::SmartPtr<Image> image;
  try {
    if (data == nullptr || size == 0) {
      reason = "no image data";
    } else if (internal::HasPngSignature(data, size)) {
      image = internal::DecodePng(data, size, &reason);
    } else if (internal::HasJpegSignature(data, size)) {
      image = internal::DecodeJpeg(data, size, &reason);
    } else {
      reason = "not a PNG or JPEG image";
    }
  } catch (const std::bad_alloc&) {
    image = nullptr;
    reason = "out of memory while decoding the image";
  }
  if (!image) internal::SetError(error, std::move(reason));
  return image;
}

namespace {

// A POSIX file descriptor, closed when the holder goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  const int fd_;
};

std::string ErrnoText(int err) { return std::generic_category().message(err); }

}  // namespace

kcore::SmartPtr<Image> DecodeImageFile(const std::string& path,
                                       std::string* error) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) {
    internal::SetError(error, path + ": " + ErrnoText(errno));
    return nullptr;
  }
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) {
    internal::SetError(error, path + ": " + ErrnoText(errno));
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    internal::SetError(error, path + ": not a regular file");
    return nullptr;
  }
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(static_cast<size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    internal::SetError(error, path + ": file too large to read");
    return nullptr;
  }
  // The file may shrink while it is read; what was read is decoded (and
  // then is usually reported as truncated).
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      internal::SetError(error, path + ": " + ErrnoText(errno));
      return nullptr;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  std::string reason;
  kcore::SmartPtr<Image> image = DecodeImage(bytes.data(), done, &reason);
  if (!image) internal::SetError(error, path + ": " + reason);
  return image;
}

}  // namespace kestimg
