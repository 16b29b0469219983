#ifndef TOOLS_WATERMARK_STAMP_PICTURE_HEADER_H_
#define TOOLS_WATERMARK_STAMP_PICTURE_HEADER_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "kestimg/image.h"

namespace wmtool {

// What a picture file's headers say beyond its pixels: its resolution and,
// for a JPEG, how it is turned when shown (its EXIF orientation).

// The resolution that the PNG or JPEG file at `path` states, in dots per
// inch: a PNG's pHYs chunk in pixels per metre (looked for before its image
// data), a JPEG's JFIF header in dots per inch or per centimetre. Returns
// 0 when it states none (or only an aspect ratio), when its two directions
// differ (the horizontal one is returned then: pages have one
// resolution), or when the file cannot be read. Reads at most the file's
// headers, never its pixels.
double ReadPictureDensity(const std::string& path);

// `png` (a whole PNG file) with a pHYs chunk that states `dpi` in both
// directions, put right after the header chunk; `png` unchanged when `dpi`
// is not above 0 or it does not start like a PNG file.
std::string WithPngDensity(const std::string& png, double dpi);

// The EXIF orientation of the JPEG file at `path`, 1 to 8 (1: shown as
// stored; 6: turned 90 degrees clockwise; 8: counter-clockwise; 3: upside
// down; 2, 4, 5, 7: mirrored). 1 when the file states none, is not a JPEG,
// or cannot be read. Reads its headers only.
int ReadJpegOrientation(const std::string& path);

// `frame` as it is shown with the EXIF `orientation`: a new frame, turned
// or mirrored (sides swapped for 5 to 8), or `frame` itself for 1 or a
// value out of range. Null when memory runs out.
kcore::SmartPtr<kestimg::Frame> Oriented(
    const kcore::SmartPtr<kestimg::Frame>& frame, int orientation);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PICTURE_HEADER_H_
