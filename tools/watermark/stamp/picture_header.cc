#include "tools/watermark/stamp/picture_header.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace wmtool {
namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr double kCentimetresPerInch = 2.54;
// Chunks a PNG may hold before its image data that are read past, at most.
constexpr int kMaxPngChunks = 1024;
// Segments of a JPEG file before its image data that are read, at most:
// its JFIF and EXIF headers come first.
constexpr int kMaxJpegSegments = 16;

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
  if (std::fseek(f, 8, SEEK_SET) != 0) return 0;
  for (int i = 0; i < kMaxPngChunks; ++i) {
    unsigned char header[8];
    if (std::fread(header, 1, 8, f) != 8) return 0;
    const uint32_t length = Big32(header);
    if (std::memcmp(header + 4, "IDAT", 4) == 0 ||
        std::memcmp(header + 4, "IEND", 4) == 0) {
      return 0;
    }
    if (std::memcmp(header + 4, "pHYs", 4) == 0) {
      unsigned char data[9];
      if (length != 9 || std::fread(data, 1, 9, f) != 9) return 0;
      if (data[8] != 1) return 0;  // an aspect ratio only
      return Big32(data) * kMetresPerInch;
    }
    if (length > 0x7FFFFFFFu ||
        std::fseek(f, static_cast<long>(length) + 4, SEEK_CUR) != 0) {
      return 0;
    }
  }
  return 0;
}

// Calls `visit` with the marker and the data of each segment of a JPEG
// file before its image data, at most kMaxJpegSegments of them, until it
// returns true.
template <typename Visit>
void ForEachJpegSegment(std::FILE* f, Visit visit) {
  unsigned char marker[4];
  if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(marker, 1, 2, f) != 2 ||
      marker[0] != 0xFF || marker[1] != 0xD8) {
    return;
  }
  std::vector<unsigned char> data;
  for (int i = 0; i < kMaxJpegSegments; ++i) {
    if (std::fread(marker, 1, 4, f) != 4 || marker[0] != 0xFF) return;
    const unsigned length = (marker[2] << 8) | marker[3];
    if (marker[1] == 0xDA || marker[1] == 0xD9 || length < 2) return;
    data.resize(length - 2);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) return;
    if (visit(marker[1], data)) return;
  }
}

double JpegDensity(std::FILE* f) {
  // JFIF: "JFIF\0", version (2), unit (1), X density (2), Y density (2).
  double dpi = 0;
  ForEachJpegSegment(f, [&](unsigned marker,
                            const std::vector<unsigned char>& d) {
    if (marker != 0xE0 || d.size() < 12 || std::memcmp(d.data(), "JFIF", 5)) {
      return false;
    }
    const double x = (d[8] << 8) | d[9];
    dpi = d[7] == 1 ? x : d[7] == 2 ? x * kCentimetresPerInch : 0;
    return true;
  });
  return dpi;
}

uint16_t Get16(const unsigned char* p, bool big) {
  return static_cast<uint16_t>(big ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
}

uint32_t Get32(const unsigned char* p, bool big) {
  return big ? Big32(p)
             : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) |
                   (uint32_t{p[1]} << 8) | p[0];
}

// The orientation in an EXIF block ("Exif\0\0" and a TIFF structure); 1
// when it holds none.
int ExifOrientation(const unsigned char* exif, size_t size) {
  constexpr uint16_t kOrientationTag = 0x0112;
  constexpr uint16_t kShort = 3;
  if (size < 6 + 8 || std::memcmp(exif, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = exif + 6;
  const size_t tiff_size = size - 6;
  bool big;
  if (std::memcmp(tiff, "MM\0*", 4) == 0) {
    big = true;
  } else if (std::memcmp(tiff, "II*\0", 4) == 0) {
    big = false;
  } else {
    return 1;
  }
  const uint32_t ifd = Get32(tiff + 4, big);
  if (ifd > tiff_size - 2) return 1;
  const unsigned entries = Get16(tiff + ifd, big);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t at = size_t{ifd} + 2 + size_t{i} * 12;
    if (at + 12 > tiff_size) return 1;
    const unsigned char* entry = tiff + at;
    if (Get16(entry, big) != kOrientationTag) continue;
    if (Get16(entry + 2, big) != kShort || Get32(entry + 4, big) != 1) {
      return 1;
    }
    const int value = Get16(entry + 8, big);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace

int ReadJpegOrientation(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return 1;
  int orientation = 1;
  ForEachJpegSegment(f.get(), [&](unsigned marker,
                                  const std::vector<unsigned char>& d) {
    if (marker != 0xE1 || d.size() < 6 || std::memcmp(d.data(), "Exif", 4)) {
      return false;
    }
    orientation = ExifOrientation(d.data(), d.size());
    return true;
  });
  return orientation;
}

kcore::SmartPtr<kestimg::Frame> Oriented(
    const kcore::SmartPtr<kestimg::Frame>& frame, int orientation) {
  if (orientation < 2 || orientation > 8) return frame;
  const unsigned w = frame->GetWidth();
  const unsigned h = frame->GetHeight();
  const bool swapped = orientation >= 5;
  const unsigned out_w = swapped ? h : w;
  const unsigned out_h = swapped ? w : h;
  const unsigned bytes = frame->GetBitsPerPixel() / 8;
  kcore::SmartPtr<kestimg::Frame> out(new kestimg::Frame());
  if (!out->AllocDirect(out_w, out_h, frame->GetBitsPerPixel())) {
    return nullptr;
  }
  for (unsigned y = 0; y < out_h; ++y) {
    unsigned char* row = out->GetRow(y);
    for (unsigned x = 0; x < out_w; ++x) {
      // The stored pixel shown at (x, y).
      unsigned sx = x;
      unsigned sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
      }
      std::memcpy(row + size_t{x} * bytes,
                  frame->GetRow(sy) + size_t{sx} * bytes, bytes);
    }
  }
  return out;
}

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
  if (!std::isfinite(dpi) || dpi <= 0) return 0;
  // Pixels per metre state 96 dpi as 3780, which is 96.012.
  const double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

std::string WithPngDensity(const std::string& png, double dpi) {
  // Signature (8), then the header chunk: length, "IHDR", 13 bytes, CRC.
  constexpr size_t kAfterHeader = 8 + 8 + 13 + 4;
  if (!(dpi > 0) || png.size() < kAfterHeader ||
      png.compare(12, 4, "IHDR") != 0) {
    return png;
  }
  const double per_metre = std::round(dpi / kMetresPerInch);
  if (!(per_metre >= 1 && per_metre <= 0x7FFFFFFF)) return png;
  unsigned char chunk[4 + 4 + 9 + 4];
  PutBig32(9, chunk);
  std::memcpy(chunk + 4, "pHYs", 4);
  PutBig32(static_cast<uint32_t>(per_metre), chunk + 8);
  PutBig32(static_cast<uint32_t>(per_metre), chunk + 12);
  chunk[16] = 1;  // per metre
  PutBig32(Crc32(chunk + 4, 4 + 9), chunk + 17);
  std::string out;
  out.reserve(png.size() + sizeof chunk);
  out.append(png, 0, kAfterHeader);
  out.append(reinterpret_cast<const char*>(chunk), sizeof chunk);
  out.append(png, kAfterHeader, std::string::npos);
  return out;
}

}  // namespace wmtool
