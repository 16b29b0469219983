/*
 * Holds decoded pictures as frames of 24- or 32-bit pixels, and decodes PNG and JPEG data into
 * them from memory or from a file. Every frame's pixels, each drawing cache and each decoder's
 * working memory are charged to one process-wide byte count through Reserve, which refuses them
 * when the caller's max_decoded_bytes_total would be passed. ReleasePixels, DropDerived and
 * ~WorkingMemory give the bytes back. A JPEG frame can be deferred: its bytes are counted at once,
 * but it is decoded only by DecodeDeferred, or decoded smaller by GetForDrawing.
 */
#include "kestimg/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "huge_pages.h"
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
  // With a zero count, the pointers may be null, so memcpy is not reached.
  if (count == 0) return;  // an empty line has no buffer to copy to
  if (src_bytes == dst_bytes) {
    std::memcpy(dst, src, size_t{count} * src_bytes);
    return;
  }
  // Sizes differ, so one side has 3 bytes. The three colour bytes are copied per pixel; going to 3
  // bytes the source alpha is simply not read.
  for (unsigned x = 0; x < count; ++x, src += src_bytes, dst += dst_bytes) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    if (dst_bytes == 4) dst[3] = 255;
  }
}

// The bytes of pixels of every frame of the process.
std::atomic<uint64_t> g_frame_bytes{0};

// Counts `bytes` more in g_frame_bytes unless that would pass `max_total`.
bool Reserve(uint64_t bytes, uint64_t max_total) {
  // The test is written as now > max_total - bytes so that now + bytes cannot overflow. With a
  // limit of 100, 60 in use and 50 asked, 60 > 50 refuses. A failed compare_exchange_weak reloads
  // now, so the test is repeated against the current total.
  uint64_t now = g_frame_bytes.load(std::memory_order_relaxed);
  do {
    if (bytes > max_total || now > max_total - bytes) return false;
  } while (!g_frame_bytes.compare_exchange_weak(now, now + bytes,
                                                std::memory_order_relaxed));
  return true;
}

}  // namespace

uint64_t GetFrameBytesInUse() {
  return g_frame_bytes.load(std::memory_order_relaxed);
}

Frame::~Frame() { ReleasePixels(); }

void Frame::ReleasePixels() {
  // Gives back what AllocDirectWithin or DeferJpeg charged. Since height_ is zeroed at the end, a
  // second call subtracts nothing.
  g_frame_bytes.fetch_sub(GetStride() * height_, std::memory_order_relaxed);
  DropDerived();
  pixels_.reset();
  deferred_.store(false, std::memory_order_release);
  width_ = height_ = bits_ = 0;
}

void Frame::DropDerived() {
  // The reduced frame and the cache are moved into these locals so that their destructors run
  // after mu_ is released.
  kcore::SmartPtr<Frame> reduced;
  std::shared_ptr<void> cache;
  {
    std::lock_guard<std::mutex> lock(mu_);
    jpeg_.reset();
    reduced = std::move(reduced_);
    reduced_eighths_ = 0;
    cache = std::move(drawing_cache_);
    // Returns the bytes SetDrawingCache charged for the cache.
    g_frame_bytes.fetch_sub(drawing_cache_bytes_, std::memory_order_relaxed);
    drawing_cache_bytes_ = 0;
    derived_.store(false, std::memory_order_release);
  }
  // The reduced frame and the cache go here, outside the lock.
}

void Frame::SetEncodedJpeg(std::shared_ptr<const EncodedJpeg> jpeg) {
  std::lock_guard<std::mutex> lock(mu_);
  jpeg_ = std::move(jpeg);
  // Only a non-null JPEG marks the frame as having derived state.
  if (jpeg_) derived_.store(true, std::memory_order_release);
}

bool Frame::DeferJpeg(std::shared_ptr<const EncodedJpeg> jpeg, unsigned width,
                      unsigned height, kcore::SmartPtr<Frame> reduced,
                      unsigned reduced_eighths,
                      uint64_t max_decoded_bytes_total) {
  // Releases first, so a refused deferral leaves the frame empty.
  ReleasePixels();
  if (!jpeg || width == 0 || height == 0 || width > kMaxDimension ||
      height > kMaxDimension || uint64_t{width} * height > kMaxPixels) {
    return false;
  }
  // Charges the full 24-bit size now, as if already decoded, so deferring cannot pass the limit
  // later.
  if (!Reserve(uint64_t{width} * height * 3, max_decoded_bytes_total))
    return false;
  max_total_ = max_decoded_bytes_total;
  width_ = width;
  height_ = height;
  bits_ = 24;
  std::lock_guard<std::mutex> lock(mu_);
  jpeg_ = std::move(jpeg);
  reduced_ = std::move(reduced);
  // Without a reduced frame the count stays 0, so the test in GetForDrawing never picks a null
  // frame.
  reduced_eighths_ = reduced_ ? reduced_eighths : 0;
  derived_.store(true, std::memory_order_release);
  deferred_.store(true, std::memory_order_release);
  return true;
}

unsigned char* Frame::DecodeDeferred() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Decoded under mu_, so concurrent callers decode once. 8 eighths asks for full size, and a
  // failed decode leaves black pixels instead of failing.
  if (deferred_.load(std::memory_order_relaxed)) {
    // The bytes were counted by DeferJpeg, and the data was checked whole
    // then: only memory can fail here, as it would for any other buffer.
    const size_t bytes = GetStride() * height_;
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[bytes]);
    std::string error;
    if (!internal::DecodeJpegPixels(*jpeg_, 8, pixels.get(), width_, height_,
                                    &error)) {
      std::memset(pixels.get(), 0, bytes);
    }
    pixels_ = std::move(pixels);
    // Cleared so later calls return the pixels straight away.
    deferred_.store(false, std::memory_order_release);
  }
  return pixels_.get();
}

kcore::SmartPtr<Frame> Frame::GetForDrawing(double width, double height) const {
  kcore::SmartPtr<Frame> self(const_cast<Frame*>(this));
  std::shared_ptr<const EncodedJpeg> jpeg;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Only a still-deferred 24-bit JPEG can be decoded smaller; every other frame is drawn as it
    // is.
    if (!jpeg_ || bits_ != 24 || !deferred_.load(std::memory_order_relaxed))
      return self;  // drawn from its own pixels
    jpeg = jpeg_;
  }
  // The fewest eighths of each side that still cover the size drawn.
  unsigned eighths = 1;
  // Each step asks for one more eighth of each side, until both reduced sides reach the drawn
  // size. A NaN size fails the test and leads to 8.
  while (eighths < 8 &&
         (!(internal::ReducedSide(width_, eighths) >= width) ||
          !(internal::ReducedSide(height_, eighths) >= height))) {
    ++eighths;
  }
  // Eight eighths is full size, which the frame itself gives.
  if (eighths == 8) return self;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A reduced frame at least as large as needed is reused.
    if (reduced_ && reduced_eighths_ >= eighths) return reduced_;
  }
  kcore::SmartPtr<Frame> reduced(new Frame());
  const unsigned w = internal::ReducedSide(width_, eighths);
  const unsigned h = internal::ReducedSide(height_, eighths);
  // Allocated with no limit, though still counted. Null is returned when memory runs out.
  if (!reduced->AllocDirectWithin(w, h, 24, UINT64_MAX)) return nullptr;
  std::string error;
  // Decoded outside mu_, so two threads may decode at once; the block below keeps the larger
  // result.
  if (!internal::DecodeJpegPixels(*jpeg, eighths, reduced->pixels_.get(), w, h,
                                  &error)) {
    return self;  // not expected: the data was checked whole
  }
  std::lock_guard<std::mutex> lock(mu_);
  // A held reduced frame is replaced only by a larger one.
  if (!reduced_ || reduced_eighths_ < eighths) {
    reduced_ = reduced;
    reduced_eighths_ = eighths;
    derived_.store(true, std::memory_order_release);
  }
  // The held frame is returned when it covers the size asked, else this decode.
  return reduced_eighths_ >= eighths ? reduced_ : reduced;
}

std::shared_ptr<void> Frame::GetDrawingCache() const {
  std::lock_guard<std::mutex> lock(mu_);
  return drawing_cache_;
}

bool Frame::SetDrawingCache(std::shared_ptr<void> cache, uint64_t bytes) const {
  // Declared before the lock_guard, so it is destroyed after the lock is released.
  std::shared_ptr<void> old;  // released after the lock
  std::lock_guard<std::mutex> lock(mu_);
  old = std::move(drawing_cache_);
  g_frame_bytes.fetch_sub(drawing_cache_bytes_, std::memory_order_relaxed);
  drawing_cache_bytes_ = 0;
  // The old cache is dropped whether or not the new one fits. A refused cache leaves the frame
  // with none. The check uses max_total_ from the last allocation or deferral.
  if (!cache || !Reserve(bytes, max_total_)) return false;
  drawing_cache_ = std::move(cache);
  drawing_cache_bytes_ = bytes;
  derived_.store(true, std::memory_order_release);
  return true;
}

bool Frame::AllocDirect(unsigned width, unsigned height,
                        unsigned bits_per_pixel) {
  if (!AllocDirectWithin(width, height, bits_per_pixel, UINT64_MAX))
    return false;
  // Unlike AllocDirectWithin, this zero-fills, so the frame starts black.
  std::memset(pixels_.get(), 0, GetStride() * height_);
  return true;
}

bool Frame::AllocDirectWithin(unsigned width, unsigned height,
                              unsigned bits_per_pixel,
                              uint64_t max_decoded_bytes_total) {
  // Release the old pixels first, so that the old and new buffers are never
  // held at once.
  ReleasePixels();
  // Kept before the checks, for later SetDrawingCache calls.
  max_total_ = max_decoded_bytes_total;
  if (bits_per_pixel != 24 && bits_per_pixel != 32) return false;
  if (width == 0 || height == 0 || width > kMaxDimension ||
      height > kMaxDimension || uint64_t{width} * height > kMaxPixels) {
    return false;
  }
  // For example, 1000 × 800 at 32 bits gives 3,200,000 bytes.
  const size_t bytes = size_t{width} * height * (bits_per_pixel / 8);
  if (!Reserve(bytes, max_decoded_bytes_total)) return false;
  // Not value-initialised: the bytes are not touched here.
  pixels_.reset(new (std::nothrow) unsigned char[bytes]);
  // A failed allocation hands back its reservation.
  if (pixels_ == nullptr) {
    g_frame_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  kestg_internal::AdviseHugePages(pixels_.get(), bytes);
  width_ = width;
  height_ = height;
  bits_ = bits_per_pixel;
  return true;
}

bool Frame::GetScanline(unsigned y, Scanline& line) const {
  // Only min(width_, line width) pixels are converted; the rest of a wider line is left untouched.
  if (y >= height_) return false;
  ConvertPixels(GetRow(y), bits_ / 8, line.GetData(), line.GetBytesPerPixel(),
                std::min(width_, line.GetWidth()));
  return true;
}

bool Frame::PutScanline(unsigned y, const Scanline& line) {
  if (y >= height_) return false;
  // GetRow for writing drops what was derived from the old pixels.
  ConvertPixels(line.GetData(), line.GetBytesPerPixel(), GetRow(y), bits_ / 8,
                std::min(width_, line.GetWidth()));
  return true;
}

bool Frame::PutScanline(unsigned y, const unsigned char* data) {
  if (y >= height_ || data == nullptr) return false;
  // Copies a whole stride, so data must hold GetStride() bytes.
  std::memcpy(GetRow(y), data, GetStride());
  return true;
}

kcore::SmartPtr<Frame> Image::AddFrame() {
  kcore::SmartPtr<Frame> frame(new Frame());
  frames_.push_back(frame);
  return frame;
}

void Image::AddFrame(const kcore::SmartPtr<Frame>& frame) {
  // A null frame is ignored.
  if (frame) frames_.push_back(frame);
}

// ---------------------------------------------------------------------------
// Decoding

namespace internal {

namespace {

std::string Megabytes(uint64_t bytes) {
  // Rounds up: 1 byte gives "1 MiB", 2 MiB + 1 gives "3 MiB".
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

}  // namespace

bool CheckPictureSize(const char* format, uint64_t width, uint64_t height,
                      const DecodeLimits& limits, std::string* error) {
  if (width == 0 || height == 0) {
    SetError(error, std::string(format) + ": picture has no pixels");
    return false;
  }
  const std::string size =
      std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width > kMaxDimension || height > kMaxDimension) {
    SetError(error, std::string(format) + ": picture of " + size +
                        " is wider or taller than the limit of " +
                        std::to_string(kMaxDimension) + " pixels a side");
    return false;
  }
  // The caller's limit can narrow kMaxPixels, never raise it.
  const uint64_t max_image_pixels =
      std::min(limits.max_image_pixels, kMaxPixels);
  if (width * height > max_image_pixels) {
    SetError(error, std::string(format) + ": picture of " + size +
                        " is larger than the limit of " +
                        std::to_string(max_image_pixels) +
                        " pixels (max_image_pixels)");
    return false;
  }
  return true;
}

namespace {

void SetLimitError(const char* format, const char* what, uint64_t bytes,
                   uint64_t max_total, std::string* error) {
  SetError(error, std::string(format) + ": " + what + " (" + Megabytes(bytes) +
                      ") would pass the limit of " + Megabytes(max_total) +
                      " for all decoded pictures (max_decoded_bytes_total; " +
                      Megabytes(GetFrameBytesInUse()) + " in use)");
}

}  // namespace

WorkingMemory::~WorkingMemory() {
  // Gives back everything the successful Reserve calls added.
  g_frame_bytes.fetch_sub(bytes_, std::memory_order_relaxed);
}

bool WorkingMemory::Reserve(const char* format, uint64_t bytes,
                            const DecodeLimits& limits, std::string* error) {
  // Qualified so that the process-wide Reserve is called, not this member.
  if (!kestimg::Reserve(bytes, limits.max_decoded_bytes_total)) {
    SetLimitError(format, "the memory to decode the picture", bytes,
                  limits.max_decoded_bytes_total, error);
    return false;
  }
  bytes_ += bytes;
  return true;
}

bool AllocPixels(const char* format, Frame& frame, unsigned width,
                 unsigned height, unsigned bits_per_pixel,
                 const DecodeLimits& limits, std::string* error) {
  if (frame.AllocDirectWithin(width, height, bits_per_pixel,
                              limits.max_decoded_bytes_total)) {
    return true;
  }
  // The same test as Reserve, against the current count, tells a refused limit from a failed
  // allocation.
  const uint64_t bytes = uint64_t{width} * height * (bits_per_pixel / 8);
  const uint64_t in_use = GetFrameBytesInUse();
  if (bytes > limits.max_decoded_bytes_total ||
      in_use > limits.max_decoded_bytes_total - bytes) {
    SetLimitError(format, "the pixels of the picture", bytes,
                  limits.max_decoded_bytes_total, error);
  } else {
    SetError(error, std::string(format) + ": out of memory for the pixels");
  }
  return false;
}

}  // namespace internal

namespace {

kcore::SmartPtr<Image> DecodeSource(const internal::Source& source,
                                    const DecodeLimits& limits,
                                    std::string* reason) {
  kcore::SmartPtr<Image> image;
  try {
    // The format is told from the head bytes alone. A bad_alloc from either decoder becomes a
    // reason instead of escaping.
    if (source.head_size == 0) {
      *reason = "no image data";
    } else if (internal::HasPngSignature(source.head, source.head_size)) {
      image = internal::DecodePng(source, limits, reason);
    } else if (internal::HasJpegSignature(source.head, source.head_size)) {
      image = internal::DecodeJpeg(source, limits, reason);
    } else {
      *reason = "not a PNG or JPEG image";
    }
  } catch (const std::bad_alloc&) {
    image = nullptr;
    *reason = "out of memory while decoding the image";
  }
  return image;
}

}  // namespace

kcore::SmartPtr<Image> DecodeImage(const unsigned char* data, size_t size,
                                   std::string* error,
                                   const DecodeLimits& limits) {
  internal::Source source;
  source.data = data;
  // A null pointer counts as empty, which gives "no image data".
  source.size = data == nullptr ? 0 : size;
  source.head = data;
  // In memory, the whole buffer serves as the head.
  source.head_size = source.size;
  std::string reason;
  kcore::SmartPtr<Image> image = DecodeSource(source, limits, &reason);
  if (!image) internal::SetError(error, std::move(reason));
  return image;
}

namespace {

// A stdio file, closed when the holder goes.
class InputFile {
 public:
  explicit InputFile(std::FILE* file) : file_(file) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::FILE* Get() const { return file_; }

 private:
  std::FILE* const file_;
};

std::string ErrnoText(int err) { return std::generic_category().message(err); }

}  // namespace

kcore::SmartPtr<Image> DecodeImageFile(const std::string& path,
                                       std::string* error,
                                       const DecodeLimits& limits) {
  // Not blocking: a FIFO named as a picture must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    internal::SetError(error, path + ": " + ErrnoText(errno));
    return nullptr;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    // Saved because close may change errno.
    const int err = errno;
    ::close(fd);
    internal::SetError(error, path + ": " + ErrnoText(err));
    return nullptr;
  }
  // Directories, FIFOs and devices are refused before any read.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    internal::SetError(error, path + ": not a regular file");
    return nullptr;
  }
  // On success the holder owns the descriptor through fclose. On failure nothing owns it yet, so
  // it is closed by hand.
  const InputFile file(::fdopen(fd, "rb"));
  if (file.Get() == nullptr) {
    ::close(fd);
    internal::SetError(error, path + ": " + ErrnoText(errno));
    return nullptr;
  }
  // The first bytes tell the format and, for a PNG, the size.
  internal::Source source;
  source.file = file.Get();
  // A short file fills fewer bytes; an empty one gives a head_size of 0.
  source.head_size =
      std::fread(source.head_buffer, 1, sizeof source.head_buffer, file.Get());
  source.head = source.head_buffer;
  // Rewound so that the decoders read from the first byte.
  if (std::ferror(file.Get()) || std::fseek(file.Get(), 0, SEEK_SET) != 0) {
    internal::SetError(error, path + ": " + ErrnoText(errno));
    return nullptr;
  }
  std::string reason;
  // Cleared so that an errno seen afterwards comes from this decode.
  errno = 0;
  kcore::SmartPtr<Image> image = DecodeSource(source, limits, &reason);
  // A read that failed ends the data early: the decoders then speak of a
  // file cut short, which it is not.
  if (!image && std::ferror(file.Get())) {
    reason = "cannot read the file";
    if (errno != 0) reason += ": " + ErrnoText(errno);
  }
  // Every failure message is prefixed with the path.
  if (!image) internal::SetError(error, path + ": " + reason);
  return image;
}

}  // namespace kestimg
