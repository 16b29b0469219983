// Writes pictures made of arbitrary bytes as PNG and JPEG, and decodes what
// was written. A PNG must give back exactly the pixels written, whether the
// writer took a frame or rows; a JPEG must give back the size written, and
// at the best qualities the colour of each block of one colour (laid over
// white where it is transparent), away from the block's edges, where the
// decoder's smoothing of colour mixes neighbouring blocks.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestimg/image.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// A JPEG is made of blocks of 16 x 16 pixels (its colour is kept at half
// the resolution, in blocks of 8 x 8 samples).
constexpr unsigned kBlock = 16;
// How far a decoded colour may be from the one written, at quality 90 or
// better, inside a block.
constexpr int kJpegTolerance = 4;

// The bytes of the input after its header, taken in turn.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  unsigned char Next() {
    if (size_ == 0) return 0;
    const unsigned char c = data_[at_];
    at_ = (at_ + 1) % size_;
    return c;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A row source that hands every row over in the writer's scratch space, as
// a source holding its pixels in another form does.
class CopiedRows : public kestimg::PngRowSource {
 public:
  explicit CopiedRows(const kestimg::Frame& frame) : frame_(frame) {}
  unsigned GetWidth() const override { return frame_.GetWidth(); }
  unsigned GetHeight() const override { return frame_.GetHeight(); }
  bool HasAlpha() const override { return frame_.GetBitsPerPixel() == 32; }
  const uint8_t* GetRow(unsigned y, uint8_t* scratch) const override {
    std::memcpy(scratch, frame_.GetRow(y), frame_.GetStride());
    return scratch;
  }

 private:
  const kestimg::Frame& frame_;
};

// Pixel (x, y) of `frame` as R, G, B, A.
void Rgba(const kestimg::Frame& frame, unsigned x, unsigned y,
          unsigned char out[4]) {
  const unsigned bytes = frame.GetBitsPerPixel() / 8;
  const unsigned char* p = frame.GetRow(y) + size_t{x} * bytes;
  std::memcpy(out, p, 3);
  out[3] = bytes == 4 ? p[3] : 255;
}

kcore::SmartPtr<kestimg::Frame> Decode(const std::string& file) {
  std::string error;
  const kcore::SmartPtr<kestimg::Image> image = kestimg::DecodeImage(
      reinterpret_cast<const unsigned char*>(file.data()), file.size(), &error);
  Require(image && image->GetNumFrames() == 1);
  return image->GetFrame(0);
}

void CheckPng(const kestimg::Frame& frame, const std::string& file) {
  const kcore::SmartPtr<kestimg::Frame> back = Decode(file);
  Require(back->GetWidth() == frame.GetWidth() &&
          back->GetHeight() == frame.GetHeight());
  for (unsigned y = 0; y < frame.GetHeight(); ++y) {
    for (unsigned x = 0; x < frame.GetWidth(); ++x) {
      unsigned char want[4];
      unsigned char got[4];
      Rgba(frame, x, y, want);
      Rgba(*back, x, y, got);
      Require(std::memcmp(want, got, 4) == 0);
    }
  }
}

void CheckJpeg(const kestimg::Frame& frame, int quality,
               const std::string& file) {
  const kcore::SmartPtr<kestimg::Frame> back = Decode(file);
  Require(back->GetWidth() == frame.GetWidth() &&
          back->GetHeight() == frame.GetHeight() &&
          back->GetBitsPerPixel() == 24);
  if (quality < 90) return;
  for (unsigned y = 0; y < frame.GetHeight(); ++y) {
    for (unsigned x = 0; x < frame.GetWidth(); ++x) {
      if (x % kBlock < 2 || x % kBlock >= kBlock - 2 || y % kBlock < 2 ||
          y % kBlock >= kBlock - 2) {
        continue;
      }
      unsigned char want[4];
      unsigned char got[4];
      Rgba(frame, x, y, want);
      Rgba(*back, x, y, got);
      for (int c = 0; c < 3; ++c) {
        const int over_white =
            (want[c] * want[3] + 255 * (255 - want[3])) / 255;
        Require(std::abs(over_white - got[c]) <= kJpegTolerance);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const unsigned width = 1 + data[0] % 64;
  const unsigned height = 1 + data[1] % 64;
  const unsigned bits = data[2] % 2 == 0 ? 24 : 32;
  const int level = data[2] / 2 % 10;
  const int quality = 1 + data[3] % 100;
  const double dpi = data[4] * 4.0;
  Bytes bytes(data + 5, size - 5);

  // Any pixels, for the PNG.
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  Require(frame->AllocDirect(width, height, bits));
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = frame->GetRow(y);
    for (size_t i = 0; i < frame->GetStride(); ++i) row[i] = bytes.Next();
  }
  std::string png;
  Require(kestimg::EncodePng(*frame, level, &png));
  CheckPng(*frame, png);
  std::string from_rows;
  Require(kestimg::EncodePng(CopiedRows(*frame), level, &from_rows));
  CheckPng(*frame, from_rows);

  // One colour a block, for the JPEG.
  for (unsigned by = 0; by < height; by += kBlock) {
    for (unsigned bx = 0; bx < width; bx += kBlock) {
      unsigned char colour[4];
      for (unsigned char& c : colour) c = bytes.Next();
      for (unsigned y = by; y < height && y < by + kBlock; ++y) {
        for (unsigned x = bx; x < width && x < bx + kBlock; ++x) {
          std::memcpy(frame->GetRow(y) + size_t{x} * (bits / 8), colour,
                      bits / 8);
        }
      }
    }
  }
  std::string jpeg;
  Require(kestimg::EncodeJpeg(*frame, quality, dpi, &jpeg));
  CheckJpeg(*frame, quality, jpeg);
  return 0;
}
