#ifndef TESTS_TOOLS_STAMP_TEST_PICTURES_H_
#define TESTS_TOOLS_STAMP_TEST_PICTURES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/watermark/stamp/picture_header.h"

namespace stamptest {

// An EXIF block (the data of its APP1 segment) that states `orientation`
// (1 to 8) behind another tag, in big-endian byte order or little.
std::string ExifBlock(int orientation, bool big);

// `jpeg` (a whole JPEG file) with the EXIF block above after its first
// marker.
std::string WithExifOrientation(const std::string& jpeg, int orientation,
                                bool big);

// An ICC profile of `size` bytes (a multiple of 4, at least 132) for
// pixels of `colour_space` ("RGB ", "GRAY", "CMYK"): a display profile's
// header, no tags, and zeros up to its size.
std::string IccProfile(const char* colour_space, size_t size);

// `jpeg` with a segment of `marker` holding `data` after its first marker.
std::string WithJpegSegment(const std::string& jpeg, unsigned marker,
                            const std::string& data);

// The data of an APP2 segment holding part `number` of `count` of an ICC
// profile.
std::string IccSegmentData(unsigned number, unsigned count,
                           const std::string& part);

// True when the first Huffman table that `jpeg` defines is the standard
// one for the DC coefficients of luma (its code counts by length), which
// tables made for a picture are not.
bool HasStandardHuffmanTables(const std::string& jpeg);

// A gray JPEG (one component) at quality 75 through libjpeg, with a JFIF
// header and `icc_profile` (none when empty).
std::string GrayJpeg(unsigned width, unsigned height,
                     const std::string& icc_profile);

// An 8-bit gray PNG, with no chunks but its header, its data and its end.
std::string GrayPng(unsigned width, unsigned height);

// The chunks that state a colour profile (named "test", compressed) and
// a resolution (`x` and `y` per `unit`: 1 metre, 0 aspect ratio only).
wmtool::PngChunk IccpChunk(const std::string& profile);
wmtool::PngChunk PhysChunk(uint32_t x, uint32_t y, unsigned unit);

}  // namespace stamptest

#endif  // TESTS_TOOLS_STAMP_TEST_PICTURES_H_
