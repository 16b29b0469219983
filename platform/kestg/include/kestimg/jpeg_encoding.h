#ifndef KESTIMG_JPEG_ENCODING_H_
#define KESTIMG_JPEG_ENCODING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kestimg/image.h"

namespace kestimg {

// How a JPEG file is coded, as far as a picture written again can keep it:
// the choices of EncodeJpeg below, and the quality that a file's
// quantisation tables stand for (EstimateJpegQuality).

// A quantisation table: the step of each of the 64 coefficients of a block,
// in natural order (row by row, the DC coefficient first), not in the
// zigzag order a file stores them in.
using JpegQuantTable = std::array<uint16_t, 64>;

// A JFIF header's resolution: `unit` 1 for dots per inch, 2 for dots per
// centimetre, 0 when `x` and `y` state only the pixels' aspect ratio (1:1
// is "nothing stated").
struct JpegDensity {
  unsigned unit = 0;
  unsigned x = 1;
  unsigned y = 1;
};

// The sampling factors of the three components (Y, Cb, Cr), horizontal
// and vertical, each 1 to 4. The default is 4:2:0: luma at 2x2, chroma at
// 1x1; 4:4:4 is 1x1 for all three, 4:2:2 is 2x1 for luma.
struct JpegSampling {
  std::array<unsigned, 3> h = {2, 1, 1};
  std::array<unsigned, 3> v = {2, 1, 1};
};

struct JpegEncoding {
  // kMinJpegQuality to kMaxJpegQuality: the standard tables of the IJG
  // scaled as libjpeg scales them, steps kept within 1 to 255 (baseline).
  int quality = 90;
  // Huffman tables made for the picture instead of the standard ones: a
  // smaller file, for a second pass over the coefficients, which are then
  // held in memory for the whole picture (2 bytes a sample).
  bool optimize_coding = false;
  // A progressive file (libjpeg's usual scans; optimised tables always).
  bool progressive = false;
  JpegSampling sampling;
  // A JFIF header stating `density`, written first; without one the file
  // starts with the segments below.
  bool jfif = true;
  JpegDensity density;
  // The data of an APP1 segment written after the JFIF header (usually
  // "Exif\0\0" and a TIFF structure), as it is; empty for none. At most
  // kMaxJpegSegmentData bytes.
  std::string exif;
  // An ICC colour profile, written in as many APP2 "ICC_PROFILE" segments
  // as it needs (up to 255); empty for none.
  std::string icc_profile;
};

// The most data one segment of a JPEG file holds, and the longest ICC
// profile its APP2 segments hold (255 of them, each after a header of 14
// bytes).
inline constexpr size_t kMaxJpegSegmentData = 65533;
inline constexpr size_t kMaxJpegIccProfile = 255 * (kMaxJpegSegmentData - 14);

// Encodes `frame` (24 or 32 bits) into `out` (replacing its content) as
// `encoding` says: 8-bit YCbCr, a 32-bit frame laid over white first (JPEG
// has no alpha). On failure returns false with a one-line reason in
// `error`, when given, and leaves `out` empty: an empty frame, a quality
// out of range, a sampling factor outside 1 to 4 or more than 10 blocks of
// 8x8 in a unit of the three components (the sum of h x v), a density unit
// above 2 or a density above 65535, an EXIF block or a profile too long
// for its segments, or memory.
bool EncodeJpeg(const Frame& frame, const JpegEncoding& encoding,
                std::string* out, std::string* error = nullptr);

// The quality (kMinJpegQuality to kMaxJpegQuality) at which EncodeJpeg
// writes the tables nearest to `luma` and, unless null, `chroma`: the one
// whose steps differ least from them in sum, the higher of equally near
// ones. A file that EncodeJpeg (or any encoder scaling the IJG tables as
// libjpeg does) wrote at quality Q gives Q back, but for qualities that
// give the same tables; for tables of another shape (some cameras') it is
// the quality of the nearest scaled ones.
int EstimateJpegQuality(const JpegQuantTable& luma,
                        const JpegQuantTable* chroma);

}  // namespace kestimg

#endif  // KESTIMG_JPEG_ENCODING_H_
