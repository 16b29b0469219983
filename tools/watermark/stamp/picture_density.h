#ifndef TOOLS_WATERMARK_STAMP_PICTURE_DENSITY_H_
#define TOOLS_WATERMARK_STAMP_PICTURE_DENSITY_H_

#include <string>

namespace wmtool {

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

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PICTURE_DENSITY_H_
