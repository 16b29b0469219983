#ifndef KESTIMG_IMAGE_H_
#define KESTIMG_IMAGE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"

namespace kestimg {

// Raster images in memory. Pixels are bytes in this order: 24 bits per
// pixel are R, G, B; 32 bits per pixel are R, G, B, A with straight (not
// premultiplied) alpha. Rows run from the top of the image down.

// The largest frame the platform allocates or decodes, in pixels, and the
// largest width or height. Larger requests fail instead of allocating.
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
inline constexpr unsigned kMaxDimension = 1u << 16;

// The bytes of pixels that all frames of the process hold now (frames of
// decoded pictures, of pictures derived from them and of drawn pages), and
// of what decodes under way need besides their pixels.
uint64_t GetFrameBytesInUse();

// One row of pixels at a given depth, used to move rows in and out of a
// frame at a depth of the caller's choice.
class Scanline {
 public:
  // A row of `width` pixels of `bits_per_pixel` (24 or 32; any other value
  // is taken as 32), all bytes zero.
  Scanline(unsigned width, unsigned bits_per_pixel);

  unsigned GetWidth() const { return width_; }
  unsigned GetBitsPerPixel() const { return bits_; }
  unsigned GetBytesPerPixel() const { return bits_ / 8; }

  // The bytes of pixel `x` (x < width).
  unsigned char* GetPixel(unsigned x) {
    return data_.data() + size_t{x} * GetBytesPerPixel();
  }
  const unsigned char* GetPixel(unsigned x) const {
    return data_.data() + size_t{x} * GetBytesPerPixel();
  }
  unsigned char* GetData() { return data_.data(); }
  const unsigned char* GetData() const { return data_.data(); }

 private:
  unsigned width_;
  unsigned bits_;
  std::vector<unsigned char> data_;
};

// The JPEG file that a frame was decoded from (Frame::GetEncodedJpeg).
struct EncodedJpeg {
  std::vector<unsigned char> bytes;
  // Gray or colour (YCbCr, RGB) data, which a document may hold as it is;
  // false for CMYK, whose stored values readers take differently.
  bool embeddable = false;
};

// One picture of an image: a width, a height, a depth and the pixels.
//
// A large JPEG is decoded on demand (DecodeImage): the frame keeps the file,
// drawing takes a decode at the size drawn (GetForDrawing), and the full
// pixels are decoded the first time they are asked for (GetRow,
// GetScanline), which any thread may do.
class Frame : public kcore::RefCounted {
 public:
  Frame() = default;
  ~Frame() override;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Allocates `width` x `height` pixels of `bits_per_pixel` (24 or 32),
  // all bytes zero, replacing what the frame held. Returns false, leaving
  // the frame empty, for another depth, a zero or too large size (see
  // kMaxPixels, kMaxDimension) or when memory runs out.
  bool AllocDirect(unsigned width, unsigned height, unsigned bits_per_pixel);
  // The same for a decoder, which writes every row itself: fails also,
  // before allocating anything, when the new pixels would bring
  // GetFrameBytesInUse() above `max_decoded_bytes_total` (the pixels this
  // frame held before are released first and do not count), and leaves
  // the bytes as the allocator gives them, not cleared, so that memory is
  // taken only as rows are written: a picture whose data fails early costs
  // almost nothing, however large its header says it is.
  bool AllocDirectWithin(unsigned width, unsigned height,
                         unsigned bits_per_pixel,
                         uint64_t max_decoded_bytes_total);

  unsigned GetWidth() const { return width_; }
  unsigned GetHeight() const { return height_; }
  unsigned GetBitsPerPixel() const { return bits_; }
  size_t GetStride() const { return size_t{width_} * (bits_ / 8); }
  bool IsEmpty() const { return width_ == 0; }

  // Row `y` converted into `line`: alpha is dropped for a 24-bit line and
  // set to 255 for a 32-bit line from a 24-bit frame. Pixels beyond the
  // shorter of the two widths are left alone. False when y is out of range.
  bool GetScanline(unsigned y, Scanline& line) const;
  // Stores row `y` from `line`, converting its depth as above.
  bool PutScanline(unsigned y, const Scanline& line);
  // Stores row `y` from `data`, which holds one row at the frame's depth
  // (GetStride() bytes).
  bool PutScanline(unsigned y, const unsigned char* data);

  // The pixels of row `y` (y < height), GetStride() bytes.
  const unsigned char* GetRow(unsigned y) const {
    return Pixels() + y * GetStride();
  }
  // For writing: the frame then no longer keeps its JPEG nor what drawing
  // made of it.
  unsigned char* GetRow(unsigned y) {
    return MutablePixels() + y * GetStride();
  }

  // The JPEG file that the pixels were decoded from, which the decoder
  // keeps (DecodeImage); null for any other frame, and once the pixels have
  // been replaced (AllocDirect). Never changed while it is held.
  std::shared_ptr<const EncodedJpeg> GetEncodedJpeg() const { return jpeg_; }

  // The picture for drawing it `width` x `height` pixels large (any size;
  // not a number counts as the frame's): for a JPEG decoded on demand, a
  // decode of it reduced by libjpeg to 1/8 .. 7/8 of each side when that is
  // still at least as large, else the frame itself. A reduced decode is kept
  // and serves every size it covers; a larger one replaces it, so a picture
  // drawn on screen and on paper is decoded at the larger of the two. Null
  // only when memory runs out. The frame must be held through a
  // kcore::SmartPtr, as the result may share it.
  kcore::SmartPtr<Frame> GetForDrawing(double width, double height) const;

  // Something a drawing engine made of the frame to draw it again sooner,
  // `bytes` of memory, kept with the frame until its pixels are replaced;
  // only the engine knows its type. It counts in GetFrameBytesInUse with
  // the pixels, within the limit the frame was decoded under
  // (AllocDirectWithin, DeferJpeg): when it would pass that, it is not
  // kept (nor the one kept before) and the result is false, and the engine
  // draws from what it made this once.
  std::shared_ptr<void> GetDrawingCache() const;
  bool SetDrawingCache(std::shared_ptr<void> cache, uint64_t bytes) const;

  // For the JPEG decoder: keeps `jpeg` as the file of the frame's pixels.
  void SetEncodedJpeg(std::shared_ptr<const EncodedJpeg> jpeg);
  // For the JPEG decoder: makes the frame `width` x `height` at 24 bits,
  // its pixels decoded from `jpeg` when first asked for, and `reduced`
  // (`reduced_eighths`/8 of each side) the first reduced decode. The full
  // pixels count in GetFrameBytesInUse from now on, within
  // `max_decoded_bytes_total` as in AllocDirectWithin; false, leaving the
  // frame empty, when they would pass it.
  bool DeferJpeg(std::shared_ptr<const EncodedJpeg> jpeg, unsigned width,
                 unsigned height, kcore::SmartPtr<Frame> reduced,
                 unsigned reduced_eighths, uint64_t max_decoded_bytes_total);

 private:
  // The pixels, decoded first when they are deferred.
  unsigned char* Pixels() const {
    return deferred_.load(std::memory_order_acquire) ? DecodeDeferred()
                                                     : pixels_.get();
  }
  unsigned char* DecodeDeferred() const;
  unsigned char* MutablePixels() {
    unsigned char* pixels = Pixels();
    if (derived_.load(std::memory_order_acquire)) DropDerived();
    return pixels;
  }
  // Drops the JPEG, the reduced decode and the drawing cache.
  void DropDerived();
  // Releases the pixels and what they counted in GetFrameBytesInUse().
  void ReleasePixels();

  unsigned width_ = 0;
  unsigned height_ = 0;
  unsigned bits_ = 0;
  // height * stride bytes; set once more by DecodeDeferred, under mu_.
  mutable std::unique_ptr<unsigned char[]> pixels_;
  mutable std::atomic<bool> deferred_{false};
  // Set while the frame keeps a JPEG, a reduced decode or a drawing cache.
  mutable std::atomic<bool> derived_{false};
  std::shared_ptr<const EncodedJpeg> jpeg_;
  mutable std::mutex mu_;  // guards the members below and deferred decoding
  mutable kcore::SmartPtr<Frame> reduced_;
  mutable unsigned reduced_eighths_ = 0;
  mutable std::shared_ptr<void> drawing_cache_;
  mutable uint64_t drawing_cache_bytes_ = 0;  // counted in GetFrameBytesInUse
  // The limit the pixels were allocated within, for the drawing cache.
  uint64_t max_total_ = UINT64_MAX;
};

// An image: a sequence of frames, of which the viewer shows the first.
class Image : public kcore::RefCounted {
 public:
  Image() = default;

  size_t GetNumFrames() const { return frames_.size(); }
  // Frame `i`, or null when there is none.
  kcore::SmartPtr<Frame> GetFrame(size_t i) const {
    return i < frames_.size() ? frames_[i] : kcore::SmartPtr<Frame>();
  }
  // Appends a new empty frame and returns it.
  kcore::SmartPtr<Frame> AddFrame();
  // Appends `frame`, which the image then shares; a null frame is ignored.
  void AddFrame(const kcore::SmartPtr<Frame>& frame);

 private:
  std::vector<kcore::SmartPtr<Frame>> frames_;
};

// What one decode may use. The defaults are the platform's own bounds.
struct DecodeLimits {
  // The largest picture, in pixels (width x height; at most kMaxPixels).
  uint64_t max_image_pixels = kMaxPixels;
  // The most bytes of pixels that all frames of the process may hold once
  // the picture is decoded, its own included, and while it is decoded with
  // what its decoder needs besides (GetFrameBytesInUse).
  uint64_t max_decoded_bytes_total = UINT64_MAX;
};

// Decodes a PNG or JPEG file held in memory (the format is told by its
// signature). Returns the image with one frame, 32-bit when the file has
// transparency and 24-bit otherwise. On any failure (unknown format,
// corrupt or truncated data, a picture larger than kMaxDimension a side or
// than one of `limits`) returns null and, when `error` is given, a
// one-line reason in it; a reason about a limit names it ("max_image_pixels",
// "max_decoded_bytes_total"). Sizes are checked from the file's header, before
// any pixel memory is allocated.
//
// A PNG is decoded to 8 bits per channel: palettes expanded, gray turned
// into RGB, a tRNS chunk into alpha, 16-bit samples scaled, interlacing
// undone; gamma is not applied. A JPEG may be grayscale, YCbCr/RGB or
// CMYK/YCCK (converted to RGB). JPEG data that ends early or is damaged
// fails instead of giving a partly gray picture, and a progressive JPEG of
// more than 500 scans is refused. The decoders and writers keep no state
// between calls: any number of threads may use them at once.
//
// A JPEG's frame keeps the file (Frame::GetEncodedJpeg) unless the file is
// larger than its pixels. One of at least kDeferredJpegPixels is decoded on
// demand: all its data is checked now by a decode at 1/8 of each side,
// which the frame keeps for drawing small, and its full pixels are decoded
// the first time they are asked for (they count against the limits from
// the start).
inline constexpr uint64_t kDeferredJpegPixels = uint64_t{1} << 22;
kcore::SmartPtr<Image> DecodeImage(const unsigned char* data, size_t size,
                                   std::string* error = nullptr,
                                   const DecodeLimits& limits = DecodeLimits());
// The same for a file on disk, read as it is decoded: the file is never
// held in memory whole (but for a JPEG kept with its frame, above), and one
// that does not start like a PNG or JPEG is refused after its first bytes,
// however large it is. The path must name a regular file; when it cannot be
// read the reason names the path.
kcore::SmartPtr<Image> DecodeImageFile(
    const std::string& path, std::string* error = nullptr,
    const DecodeLimits& limits = DecodeLimits());

// Writes `frame` (24 or 32 bits) to `path` as an 8-bit RGB or RGBA PNG,
// compressed at zlib level `compression_level` (0 to 9; the low levels
// choose cheap row filters, so they are meant for fast previews). The file
// is created or truncated and written in place; on failure it is removed
// (unless it is not a regular file, such as a device) and false is
// returned with a one-line reason naming the path in `error`, when given.
// An empty frame or a level outside 0 to 9 fails without touching the path.
[[nodiscard]] bool WritePng(const std::string& path, const Frame& frame,
                            int compression_level,
                            std::string* error = nullptr);
// The same PNG into `out` (replacing its content). On failure returns false
// with a reason in `error`, when given, and leaves `out` empty.
[[nodiscard]] bool EncodePng(const Frame& frame, int compression_level,
                             std::string* out, std::string* error = nullptr);

// A picture handed to the PNG writer a row at a time, top row first, so
// that pixels held in another form (a drawing surface) need not be copied
// into a Frame first.
class PngRowSource {
 public:
  virtual unsigned GetWidth() const = 0;
  virtual unsigned GetHeight() const = 0;
  // True: rows of 8-bit R, G, B, A (straight alpha); false: R, G, B.
  virtual bool HasAlpha() const = 0;
  // Row `y` (below GetHeight()), valid until the next call: either
  // GetWidth() pixels of the source's own, or `scratch` (room for one row
  // of 4-byte pixels) filled with them.
  virtual const uint8_t* GetRow(unsigned y, uint8_t* scratch) const = 0;

 protected:
  ~PngRowSource() = default;
};

// WritePng and EncodePng for a picture given by rows; a source of no
// pixels fails as an empty frame does.
[[nodiscard]] bool WritePng(const std::string& path, const PngRowSource& rows,
                            int compression_level,
                            std::string* error = nullptr);
[[nodiscard]] bool EncodePng(const PngRowSource& rows, int compression_level,
                             std::string* out, std::string* error = nullptr);

// The best and the worst JPEG quality EncodeJpeg accepts.
inline constexpr int kMaxJpegQuality = 100;
inline constexpr int kMinJpegQuality = 1;

// Encodes `frame` (24 or 32 bits) as a baseline JPEG into `out` (replacing
// its content): 8-bit YCbCr, 4:2:0, standard Huffman tables, at `quality`
// (kMinJpegQuality to kMaxJpegQuality), with a JFIF header that states
// `dpi` dots per inch (rounded; 0 states no resolution). (The overload in
// kestimg/jpeg_encoding.h chooses all of these.) JPEG has no alpha: a 32-bit
// frame is laid over white first. On failure (an empty frame, a quality or
// resolution out of range, memory) returns false with a one-line reason in
// `error`, when given, and leaves `out` empty.
[[nodiscard]] bool EncodeJpeg(const Frame& frame, int quality, double dpi,
                              std::string* out, std::string* error = nullptr);

}  // namespace kestimg

#endif  // KESTIMG_IMAGE_H_
