/*
 * Encodes a stamped frame as a JPEG or a PNG so that it keeps what the input's headers said. For a
 * JPEG, JpegLikeInput turns the input's JpegHeader into encoder settings: quality, sampling,
 * progressive coding, JFIF density, EXIF and ICC profile. For a PNG, the frame is encoded first
 * and the input's kept chunks are then spliced in after its header chunk by WithPngChunks. A
 * colour profile that no longer fits the RGB output is dropped, and a line saying so goes to
 * `left_out`.
 */
#include "tools/watermark/stamp/picture_output.h"

#include <string>
#include <vector>

#include "kestimg/jpeg_encoding.h"

namespace wmtool {
namespace {

// zlib's usual level: a stamped picture is kept, so it is compressed as
// such files are, not as quickly as a preview.
constexpr int kPngLevel = 6;

// PNG colour types without colour (gray, gray and alpha).
bool IsGrayPng(int color_type) { return color_type == 0 || color_type == 4; }

std::string LeftOutProfile(const char* kind) {
  return std::string("its colour profile is for ") + kind +
         " pixels, which the stamped picture (RGB) no longer has, so it is "
         "left out";
}

kestimg::JpegEncoding JpegLikeInput(const PictureOutput& output,
                                    std::vector<std::string>* left_out) {
  const JpegHeader& in = output.input->jpeg;
  kestimg::JpegEncoding e;
  // The quality is chosen in order: the one asked for, then an estimate from the input's luma
  // table (and its chroma table if it has one), then kDefaultJpegQuality.
  if (output.quality > 0) {
    e.quality = output.quality;
  } else if (in.luma_table) {
    e.quality = kestimg::EstimateJpegQuality(
        *in.luma_table, in.chroma_table ? &*in.chroma_table : nullptr);
  } else {
    e.quality = kDefaultJpegQuality;
  }
  e.optimize_coding = true;
  e.progressive = in.progressive;
  if (in.components == 3) e.sampling = in.sampling;
  // A JFIF header is written when the input had one, and also when no frame header was read from
  // it (components 0).
  e.jfif = in.jfif || in.components == 0;
  // A unit JFIF does not know says nothing; 1:1 says so.
  if (in.jfif && in.density.unit <= 2) e.density = in.density;
  // Upright pixels must state orientation 1, or a viewer would turn them a second time; an EXIF
  // block without an orientation entry passes through unchanged.
  e.exif = output.turned ? WithExifOrientation(in.exif, 1) : in.exif;
  // A profile is carried over only from a three-component input; any other non-empty profile is
  // left out, with a note.
  if (in.components == 3 || in.icc_profile.empty()) {
    e.icc_profile = in.icc_profile;
  } else {
    left_out->push_back(LeftOutProfile(in.components == 1 ? "gray" : "CMYK"));
  }
  return e;
}

std::vector<PngChunk> PngChunksLikeInput(const PictureHeader& input,
                                         std::vector<std::string>* left_out) {
  std::vector<PngChunk> chunks;
  for (const PngChunk& c : input.png_chunks) {
    // Only a gray PNG's (colour type 0 or 4) iCCP is dropped; every other kept chunk is copied in
    // file order.
    if (c.type == "iCCP" && IsGrayPng(input.png_color_type)) {
      left_out->push_back(LeftOutProfile("gray"));
      continue;
    }
    chunks.push_back(c);
  }
  return chunks;
}

}  // namespace

bool EncodePicture(const kestimg::Frame& picture, const PictureOutput& output,
                   std::string* bytes, std::vector<std::string>* left_out,
                   std::string* error) {
  if (output.jpeg) {
    return kestimg::EncodeJpeg(picture, JpegLikeInput(output, left_out), bytes,
                               error);
  }
  if (!kestimg::EncodePng(picture, kPngLevel, bytes, error)) return false;
  const std::vector<PngChunk> chunks =
      PngChunksLikeInput(*output.input, left_out);
  if (!chunks.empty()) *bytes = WithPngChunks(*bytes, chunks);
  return true;
}

}  // namespace wmtool
