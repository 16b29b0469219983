#ifndef TOOLS_WATERMARK_STAMP_PICTURE_OUTPUT_H_
#define TOOLS_WATERMARK_STAMP_PICTURE_OUTPUT_H_

#include <string>
#include <vector>

#include "kestimg/image.h"
#include "tools/watermark/stamp/picture_header.h"

namespace wmtool {

// The quality of a stamped JPEG whose input states none (no quantisation
// tables before its image data).
inline constexpr int kDefaultJpegQuality = 90;

// How a stamped picture is written: in its input's format, and as the
// input was written as far as its pixels allow.
struct PictureOutput {
  // A JPEG, or else a PNG.
  bool jpeg = false;
  // What the input's headers say (ReadPictureHeader); never null.
  const PictureHeader* input = nullptr;
  // True when the pixels were turned upright from the input's EXIF
  // orientation, which the output then states as 1.
  bool turned = false;
  // The JPEG quality, 1 to 100; 0 for the input's own.
  int quality = 0;
};

// Encodes `picture` (24 or 32 bits, the stamped input) into `bytes` as
// `output` says:
// - a JPEG at the input's quality, estimated from its
//   quantisation tables (kestimg::EstimateJpegQuality), unless
//   `output.quality` is given; with optimised Huffman tables; progressive
//   when the input is; with the input's chroma sampling (a gray or CMYK
//   input has none: 4:2:0); with a JFIF header when the input has one,
//   stating its resolution as it is (unit and values, an aspect ratio
//   too); with its EXIF block and its ICC profile.
// - a PNG, 8 bits a channel, with the input's colour and
//   density chunks (iCCP, sRGB, gAMA, cHRM, pHYs).
// A colour profile describes the input's colours: one of a gray or CMYK
// input does not fit the RGB output and is left out, with a line saying
// so added to `left_out`. Returns false with the reason in `error`, and
// `bytes` empty, when the encoder fails.
bool EncodePicture(const kestimg::Frame& picture, const PictureOutput& output,
                   std::string* bytes, std::vector<std::string>* left_out,
                   std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PICTURE_OUTPUT_H_
