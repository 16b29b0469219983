/*
 * Builds small JPEG, PNG, EXIF and ICC inputs as byte strings for the stamp tests. JPEGs come from
 * libjpeg writing into memory, and further segments are spliced in right after their first two
 * bytes. PNGs are assembled chunk by chunk, with zlib compressing the pixel rows and computing
 * each chunk's CRC. Multi-byte fields are written big-endian by PutBig, except in the EXIF block,
 * whose byte order is chosen per call. The functions share no state and can be called in any
 * order.
 */
#include "test_pictures.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "gtest/gtest.h"

namespace stamptest {
namespace {

// Appends the low `size` bytes of `v`, most significant first: v = 0x0102 with size 2 gives 0x01
// then 0x02, and any higher bytes are dropped.
void PutBig(uint32_t v, int size, std::string* out) {
  for (int k = size - 1; k >= 0; --k)
    out->push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// compressBound gives room for the worst case. A zlib failure is recorded as a test failure rather
// than thrown, and the buffer is then cut to the length that compress reported.
std::string Compressed(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(&out[0]), &size,
                           reinterpret_cast<const Bytef*>(data.data()),
                           static_cast<uLong>(data.size())));
  out.resize(size);
  return out;
}

}  // namespace

std::string ExifBlock(int orientation, bool big) {
  std::string tiff = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  const auto put = [&](uint32_t v, int size) {
    for (int k = 0; k < size; ++k) {
      // Little-endian order takes byte k from the low end and big-endian from the high end, so
      // 0x0112 in 2 bytes comes out as 12 01 or 01 12.
      const int shift = 8 * (big ? size - 1 - k : k);
      tiff += static_cast<char>((v >> shift) & 0xFF);
    }
  };
  // The IFD offset counts from the start of the TIFF header, so 8 lands right after the order
  // mark, the 42 and this offset itself.
  put(8, 4);  // the first IFD
  put(2, 2);  // two entries: tag, type, count, value
  // The other tag has type 2 and a count of 4. Its four zero bytes fit in the value field itself.
  put(0x010F, 2), put(2, 2), put(4, 4), put(0, 4);
  // With type 3 and count 1, the 2-byte value fills the first half of the 4-byte value field and
  // two zero bytes fill the rest, in either byte order.
  put(0x0112, 2), put(3, 2), put(1, 4),
      put(static_cast<uint32_t>(orientation), 2), put(0, 2);
  put(0, 4);  // no next IFD
  // The six-byte identifier, with its two NULs, goes before the TIFF data, which is how an APP1
  // segment's data starts.
  return std::string("Exif\0\0", 6) + tiff;
}

std::string WithJpegSegment(const std::string& jpeg, unsigned marker,
                            const std::string& data) {
  std::string segment = {'\xFF', static_cast<char>(marker)};
  // The length counts its own two bytes and the data but not the marker, so 10 bytes of data give
  // 12.
  PutBig(static_cast<uint32_t>(data.size() + 2), 2, &segment);
  // The first two bytes are the start-of-image marker, so splicing after them puts the new segment
  // before every segment the input already had.
  return jpeg.substr(0, 2) + segment + data + jpeg.substr(2);
}

std::string WithExifOrientation(const std::string& jpeg, int orientation,
                                bool big) {
  // 0xE1 is the APP1 marker.
  return WithJpegSegment(jpeg, 0xE1, ExifBlock(orientation, big));
}

std::string IccProfile(const char* colour_space, size_t size) {
  // Fields are appended in header order. colour_space must be exactly four characters, or every
  // later field shifts.
  std::string p;
  PutBig(static_cast<uint32_t>(size), 4, &p);
  p += std::string(4, '\0');   // preferred module
  PutBig(0x02100000, 4, &p);   // version 2.1
  p += "mntr";                 // a display's
  p += colour_space;           // the pixels' colours
  p += "XYZ ";                 // the connection space
  p += std::string(12, '\0');  // date
  p += "acsp";
  p += std::string(24, '\0');  // platform, flags, maker, model, attributes
  PutBig(0, 4, &p);            // rendering intent
  PutBig(0x0000F6D6, 4, &p);   // the illuminant, D50
  PutBig(0x00010000, 4, &p);
  PutBig(0x0000D32D, 4, &p);
  // The fields written so far take 80 bytes. Resizing zero-fills the rest of the 128-byte header,
  // and the tag count follows at offset 128.
  p.resize(128, '\0');
  PutBig(0, 4, &p);  // no tags
  // Pads with zeros up to `size`. A size below 132 would cut the tag count off instead.
  p.resize(size, '\0');
  return p;
}

std::string IccSegmentData(unsigned number, unsigned count,
                           const std::string& part) {
  // The identifier takes 12 bytes including its NUL. Number and count follow as one byte each, so
  // values above 255 wrap.
  return std::string("ICC_PROFILE\0", 12) + static_cast<char>(number) +
         static_cast<char>(count) + part;
}

bool HasStandardHuffmanTables(const std::string& jpeg) {
  // Marker, length (2), class and slot (DC, 0), then the counts of codes
  // of 1 to 16 bits.
  static const char kStandardLumaDc[] = {
      '\xFF', '\xC4', 0, 0, 0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  // Only the first DHT marker is checked. The size check keeps the byte comparison inside the
  // string.
  const size_t at = jpeg.find("\xFF\xC4");
  if (at == std::string::npos || jpeg.size() - at < sizeof kStandardLumaDc)
    return false;
  for (size_t i = 0; i < sizeof kStandardLumaDc; ++i) {
    // Bytes 2 and 3 are the segment length. They are skipped because the length grows with the
    // number of tables the segment holds.
    if (i != 2 && i != 3 && jpeg[at + i] != kStandardLumaDc[i]) return false;
  }
  return true;
}

std::string GrayJpeg(unsigned width, unsigned height,
                     const std::string& icc_profile) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and reports its size here. The bytes are copied into the
  // string and the buffer is released with free once compression has finished.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  // jpeg_set_defaults reads in_color_space, so the image fields must be set before it. It also
  // turns on the JFIF header.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts ICC markers only between jpeg_start_compress and the first scanline.
  if (!icc_profile.empty()) {
    jpeg_write_icc_profile(&cinfo,
                           reinterpret_cast<const JOCTET*>(icc_profile.data()),
                           static_cast<unsigned>(icc_profile.size()));
  }
  std::vector<unsigned char> row(width);
  while (cinfo.next_scanline < height) {
    for (unsigned x = 0; x < width; ++x)
      row[x] = static_cast<unsigned char>((x + cinfo.next_scanline) * 4);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

std::string GrayPng(unsigned width, unsigned height) {
  std::string ihdr;
  PutBig(width, 4, &ihdr);
  PutBig(height, 4, &ihdr);
  // Bit depth 8 and colour type 0 (gray), then the compression, filter and interlace methods, all
  // 0. IHDR totals 13 bytes.
  ihdr += std::string("\x08\0\0\0\0", 5);  // 8 bits, gray, no interlacing
  std::string rows;
  for (unsigned y = 0; y < height; ++y) {
    // Each row starts with its filter-type byte, so the rows total height * (width + 1) bytes
    // before compression.
    rows += '\0';  // no filter
    for (unsigned x = 0; x < width; ++x) rows += static_cast<char>((x + y) * 8);
  }
  std::string png("\x89PNG\r\n\x1A\n", 8);
  for (const auto& chunk : {wmtool::PngChunk{"IHDR", ihdr},
                            wmtool::PngChunk{"IDAT", Compressed(rows)},
                            wmtool::PngChunk{"IEND", ""}}) {
    PutBig(static_cast<uint32_t>(chunk.data.size()), 4, &png);
    png += chunk.type + chunk.data;
    // The CRC covers the chunk type and data but not the length.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data.data()),
                static_cast<uInt>(chunk.data.size()));
    PutBig(static_cast<uint32_t>(crc), 4, &png);
  }
  return png;
}

wmtool::PngChunk IccpChunk(const std::string& profile) {
  // Name, its end, the compression method (0: zlib), the profile.
  return {"iCCP", std::string("test\0\0", 6) + Compressed(profile)};
}

wmtool::PngChunk PhysChunk(uint32_t x, uint32_t y, unsigned unit) {
  std::string data;
  // Nine bytes in all: two 4-byte counts and the unit byte.
  PutBig(x, 4, &data);
  PutBig(y, 4, &data);
  data += static_cast<char>(unit);
  return {"pHYs", data};
}

}  // namespace stamptest
