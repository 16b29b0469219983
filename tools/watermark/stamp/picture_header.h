#ifndef TOOLS_WATERMARK_STAMP_PICTURE_HEADER_H_
#define TOOLS_WATERMARK_STAMP_PICTURE_HEADER_H_

#include <optional>
#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kestimg/image.h"
#include "kestimg/jpeg_encoding.h"

namespace wmtool {

// What a picture file's headers say beyond its pixels: its resolution, how
// it is turned when shown, its colour profile, and for a JPEG how it is
// coded, so that a stamped picture can be written as the input was.

// A chunk of a PNG file: its type (four letters) and its data.
struct PngChunk {
  std::string type;
  std::string data;
};

// What the segments of a JPEG file before its image data say.
struct JpegHeader {
  // From the frame header: 1 (gray), 3 (YCbCr or RGB) or 4 (CMYK, YCCK)
  // components; 0 when no frame header came before the image data.
  int components = 0;
  bool progressive = false;
  // The sampling factors of the first three components (of one for gray).
  kestimg::JpegSampling sampling;
  // The quantisation tables of the first component and, for 3 components,
  // of the second (chroma), when the file defines them.
  std::optional<kestimg::JpegQuantTable> luma_table;
  std::optional<kestimg::JpegQuantTable> chroma_table;
  // The JFIF header, when there is one (its resolution as it is stored).
  bool jfif = false;
  kestimg::JpegDensity density;
  // The data of the first APP1 segment that holds EXIF ("Exif\0\0" and a
  // TIFF structure) as it is stored; empty when there is none.
  std::string exif;
  // The ICC profile that the APP2 "ICC_PROFILE" segments hold put
  // together; empty when there are none, or when they do not fit together
  // (a part missing or twice, counts that differ).
  std::string icc_profile;
};

struct PictureHeader {
  enum class Format { kNone, kPng, kJpeg };
  Format format = Format::kNone;
  JpegHeader jpeg;  // for a JPEG
  // For a PNG: the colour type of its header chunk, and its colour and
  // density chunks (iCCP, sRGB, gAMA, cHRM, pHYs: the first of each type,
  // in the file's order; a chunk whose CRC is wrong is left out).
  int png_color_type = -1;
  std::vector<PngChunk> png_chunks;
};

// The headers of the PNG or JPEG file at `path`, read up to its image
// data, never its pixels: at most 4096 segments of a JPEG and 1024 chunks
// of a PNG, of which only the ones above are kept (a PNG chunk of more than
// 16 MiB is not). Format kNone for a file that cannot be read or is
// neither; a file that ends early gives what came before.
PictureHeader ReadPictureHeader(const std::string& path);

// The resolution that `header` states, in dots per inch: a PNG's pHYs
// chunk in pixels per metre, a JPEG's JFIF header in dots per inch or per
// centimetre. 0 when it states none (or only an aspect ratio); when its
// two directions differ, the horizontal one (pages have one resolution).
double PictureDpi(const PictureHeader& header);

// PictureDpi of the file at `path` (0 when it cannot be read).
double ReadPictureDensity(const std::string& path);

// The orientation that the EXIF block `exif` (as JpegHeader::exif) states,
// 1 to 8 (1: shown as stored; 6: turned 90 degrees clockwise; 8:
// counter-clockwise; 3: upside down; 2, 4, 5, 7: mirrored). 1 when it
// states none or is not EXIF.
int ExifOrientation(const std::string& exif);

// `exif` with its orientation set to `orientation` (1 to 8); `exif` as it
// is when it states none.
std::string WithExifOrientation(std::string exif, int orientation);

// The EXIF orientation of the JPEG file at `path`; 1 when the file states
// none, is not a JPEG, or cannot be read. Reads its headers only.
int ReadJpegOrientation(const std::string& path);

// `frame` as it is shown with the EXIF `orientation`: a new frame, turned
// or mirrored (sides swapped for 5 to 8), or `frame` itself for 1 or a
// value out of range. Null when memory runs out.
kcore::SmartPtr<kestimg::Frame> Oriented(
    const kcore::SmartPtr<kestimg::Frame>& frame, int orientation);

// `png` (a whole PNG file) with `chunks` put right after its header chunk,
// in order, each with its CRC; `png` unchanged when it does not start like
// a PNG file or a chunk's type is not four letters.
std::string WithPngChunks(const std::string& png,
                          const std::vector<PngChunk>& chunks);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PICTURE_HEADER_H_
