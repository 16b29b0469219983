/*
 * Reads the resolution a picture file states, in dots per inch, from a PNG pHYs chunk or a JPEG
 * JFIF header, and writes such a chunk into PNG bytes. ReadPictureDensity checks the file's
 * signature, hands the open file to the PNG or JPEG reader, and returns 0 when no density is
 * stated. WithPngDensity inserts a new pHYs chunk right after the IHDR chunk.
 */
#include "tools/watermark/stamp/picture_density.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace wmtool {
namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr double kCentimetresPerInch = 2.54;
// Chunks a PNG may hold before its image data that are read past, at most.
constexpr int kMaxPngChunks = 1024;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t Big32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | p[3];
}

void PutBig32(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The CRC-32 that PNG chunks carry (of their type and data).
uint32_t Crc32(const unsigned char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

double PngDensity(std::FILE* f) {
  // Skips the 8-byte signature.
  if (std::fseek(f, 8, SEEK_SET) != 0) return 0;
  for (int i = 0; i < kMaxPngChunks; ++i) {
    unsigned char header[8];
    if (std::fread(header, 1, 8, f) != 8) return 0;
    const uint32_t length = Big32(header);
    // pHYs must come before the image data, so reaching IDAT or IEND means there is none.
    if (std::memcmp(header + 4, "IDAT", 4) == 0 ||
        std::memcmp(header + 4, "IEND", 4) == 0) {
      return 0;
    }
    if (std::memcmp(header + 4, "pHYs", 4) == 0) {
      unsigned char data[9];
      if (length != 9 || std::fread(data, 1, 9, f) != 9) return 0;
      if (data[8] != 1) return 0;  // an aspect ratio only
      // Uses the X axis only: 3780 pixels per metre times 0.0254 gives 96.012.
      return Big32(data) * kMetresPerInch;
    }
    // Skips the chunk's data and its 4-byte CRC, which is not checked; lengths over 2^31 - 1 are
    // refused.
    if (length > 0x7FFFFFFFu ||
        std::fseek(f, static_cast<long>(length) + 4, SEEK_CUR) != 0) {
      return 0;
    }
  }
  return 0;
}

double JpegDensity(std::FILE* f) {
  // The JFIF header is the first segment: FF D8, FF E0, length, "JFIF\0",
  // version (2), unit (1), X density (2), Y density (2).
  unsigned char head[18];
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, 18, f) != 18) {
    return 0;
  }
  // head[2..3] is the APP0 marker, head[4..5] its length, and head[6..10] "JFIF" with its NUL.
  if (head[2] != 0xFF || head[3] != 0xE0 ||
      std::memcmp(head + 6, "JFIF", 5) != 0) {
    return 0;
  }
  const unsigned unit = head[13];
  const double x = (head[14] << 8) | head[15];
  if (unit == 1) return x;
  // 118 dots per cm gives 299.72, which is not within 0.05 of 300 and is returned unrounded.
  if (unit == 2) return x * kCentimetresPerInch;
  return 0;  // an aspect ratio only
}

}  // namespace

double ReadPictureDensity(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return 0;
  unsigned char signature[8];
  if (std::fread(signature, 1, 8, f.get()) != 8) return 0;
  static const unsigned char kPng[] = {0x89, 'P',  'N',  'G',
                                       '\r', '\n', 0x1A, '\n'};
  double dpi = 0;
  if (std::memcmp(signature, kPng, 8) == 0) {
    dpi = PngDensity(f.get());
  } else if (signature[0] == 0xFF && signature[1] == 0xD8) {
    dpi = JpegDensity(f.get());
  }
  // A non-finite or non-positive result is reported as 0, meaning unknown.
  if (!std::isfinite(dpi) || dpi <= 0) return 0;
  // Pixels per metre state 96 dpi as 3780, which is 96.012.
  const double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

std::string WithPngDensity(const std::string& png, double dpi) {
  // Signature (8), then the header chunk: length, "IHDR", 13 bytes, CRC.
  constexpr size_t kAfterHeader = 8 + 8 + 13 + 4;
  // IHDR must sit at offset 12, after the 8-byte signature and the 4-byte length.
  if (!(dpi > 0) || png.size() < kAfterHeader ||
      png.compare(12, 4, "IHDR") != 0) {
    return png;
  }
  // 300 dpi gives 300 / 0.0254 = 11811.02, so 11811 per metre.
  const double per_metre = std::round(dpi / kMetresPerInch);
  if (!(per_metre >= 1 && per_metre <= 0x7FFFFFFF)) return png;
  unsigned char chunk[4 + 4 + 9 + 4];
  PutBig32(9, chunk);
  std::memcpy(chunk + 4, "pHYs", 4);
  PutBig32(static_cast<uint32_t>(per_metre), chunk + 8);
  PutBig32(static_cast<uint32_t>(per_metre), chunk + 12);
  chunk[16] = 1;  // per metre
  // The CRC covers the type and the 9 data bytes, not the length.
  PutBig32(Crc32(chunk + 4, 4 + 9), chunk + 17);
  std::string out;
  out.reserve(png.size() + sizeof chunk);
  // Placing the chunk right after IHDR keeps it before any IDAT.
  out.append(png, 0, kAfterHeader);
  out.append(reinterpret_cast<const char*>(chunk), sizeof chunk);
  out.append(png, kAfterHeader, std::string::npos);
  return out;
}

}  // namespace wmtool
