#include "tools/watermark/stamp/picture_header.h"

#include <array>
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
// The largest chunk that is kept (a colour profile, compressed).
constexpr uint32_t kMaxKeptPngChunk = uint32_t{16} << 20;
// Segments of a JPEG file before its image data that are read, at most.
constexpr int kMaxJpegSegments = 4096;
// Fill bytes (0xFF) before one marker that are skipped, at most.
constexpr int kMaxFillBytes = 1 << 16;

const unsigned char kPngSignature[] = {0x89, 'P',  'N',  'G',
                                       '\r', '\n', 0x1A, '\n'};
// The PNG chunks that say how colours and pixels are meant.
const char* const kKeptPngChunks[] = {"iCCP", "sRGB", "gAMA", "cHRM", "pHYs"};

// The position in a block of each coefficient a JPEG file stores, in the
// order it stores them (zigzag).
constexpr std::array<uint8_t, 64> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t Big32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
         (uint32_t{p[2]} << 8) | p[3];
}

void PutBig32(uint32_t v, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The CRC-32 that PNG chunks carry (of their type and data), continued
// from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const void* bytes, size_t size) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  crc ^= 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

bool IsKeptPngChunk(const unsigned char* type) {
  for (const char* kept : kKeptPngChunks) {
    if (std::memcmp(type, kept, 4) == 0) return true;
  }
  return false;
}

bool HasChunk(const std::vector<PngChunk>& chunks, const std::string& type) {
  for (const PngChunk& c : chunks) {
    if (c.type == type) return true;
  }
  return false;
}

// Reads the chunks of the PNG file `f` after its signature, up to its
// image data.
void ReadPngHeader(std::FILE* f, PictureHeader* header) {
  for (int i = 0; i < kMaxPngChunks; ++i) {
    unsigned char head[8];
    if (std::fread(head, 1, 8, f) != 8) return;
    const uint32_t length = Big32(head);
    const unsigned char* type = head + 4;
    if (length > 0x7FFFFFFFu || std::memcmp(type, "IDAT", 4) == 0 ||
        std::memcmp(type, "IEND", 4) == 0) {
      return;
    }
    if (i == 0) {
      // The header chunk comes first: width, height, bit depth, colour type.
      unsigned char ihdr[13];
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 ||
          std::fread(ihdr, 1, 13, f) != 13 || std::fseek(f, 4, SEEK_CUR)) {
        return;
      }
      header->png_color_type = ihdr[9];
      continue;
    }
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (IsKeptPngChunk(type) && length <= kMaxKeptPngChunk &&
        !HasChunk(header->png_chunks, name)) {
      PngChunk chunk{name, std::string(length, '\0')};
      unsigned char crc[4];
      if (std::fread(&chunk.data[0], 1, length, f) != length ||
          std::fread(crc, 1, 4, f) != 4) {
        return;
      }
      if (Crc32(Crc32(0, type, 4), chunk.data.data(), length) == Big32(crc))
        header->png_chunks.push_back(std::move(chunk));
      continue;
    }
    if (std::fseek(f, static_cast<long>(length) + 4, SEEK_CUR) != 0) return;
  }
}

// Calls `visit` with the marker and the data of each segment of the JPEG
// file `f` (positioned after its SOI marker) before its image data, at
// most kMaxJpegSegments of them.
template <typename Visit>
void ForEachJpegSegment(std::FILE* f, Visit visit) {
  std::vector<unsigned char> data;
  for (int i = 0; i < kMaxJpegSegments; ++i) {
    if (std::fgetc(f) != 0xFF) return;
    int marker = std::fgetc(f);
    for (int fill = 0; marker == 0xFF && fill < kMaxFillBytes; ++fill)
      marker = std::fgetc(f);
    if (marker == EOF || marker == 0xFF || marker == 0xDA || marker == 0xD9)
      return;
    // Markers that stand alone, without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    unsigned char length_bytes[2];
    if (std::fread(length_bytes, 1, 2, f) != 2) return;
    const unsigned length = (length_bytes[0] << 8) | length_bytes[1];
    if (length < 2) return;
    data.resize(length - 2);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) return;
    visit(static_cast<unsigned>(marker), data);
  }
}

bool StartsWith(const std::vector<unsigned char>& data, const char* prefix,
                size_t size) {
  return data.size() >= size && std::memcmp(data.data(), prefix, size) == 0;
}

// Stores the tables of a DQT segment in `tables`; the rest of a segment
// that ends inside a table is ignored.
void ReadQuantTables(const std::vector<unsigned char>& d,
                     std::optional<kestimg::JpegQuantTable> (&tables)[4]) {
  size_t at = 0;
  while (at < d.size()) {
    const unsigned precision = d[at] >> 4;  // 0: 8 bits, 1: 16 bits
    const unsigned slot = d[at] & 0x0F;
    const size_t bytes = precision == 0 ? 64 : 128;
    if (precision > 1 || slot > 3 || d.size() - at - 1 < bytes) return;
    kestimg::JpegQuantTable table;
    for (size_t k = 0; k < 64; ++k) {
      const unsigned char* p = d.data() + at + 1 + k * (precision + 1);
      table[kZigzagToNatural[k]] =
          static_cast<uint16_t>(precision == 0 ? p[0] : (p[0] << 8) | p[1]);
    }
    tables[slot] = table;
    at += 1 + bytes;
  }
}

bool IsFrameMarker(unsigned marker) {
  // SOF0 to SOF15, but DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
         marker != 0xCC;
}

bool IsProgressiveFrame(unsigned marker) {
  return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// The parts of an ICC profile as its APP2 segments hold them.
class IccParts {
 public:
  // Takes one segment's data ("ICC_PROFILE\0", part number, count, part).
  void Add(const std::vector<unsigned char>& d) {
    const unsigned number = d[12];
    const unsigned count = d[13];
    const bool fits = count != 0 && number != 0 && number <= count &&
                      (count_ == 0 || count == count_);
    if (!fits || (count_ != 0 && parts_[number - 1].second)) {
      broken_ = true;
      return;
    }
    count_ = count;
    parts_.resize(count);
    parts_[number - 1] = {std::string(d.begin() + 14, d.end()), true};
  }
  // The profile; empty unless every part came once.
  std::string Profile() const {
    std::string profile;
    if (broken_) return profile;
    for (const auto& part : parts_) {
      if (!part.second) return std::string();
      profile += part.first;
    }
    return profile;
  }

 private:
  unsigned count_ = 0;
  bool broken_ = false;
  std::vector<std::pair<std::string, bool>> parts_;  // data, seen
};

void ReadJpegHeader(std::FILE* f, JpegHeader* header) {
  std::optional<kestimg::JpegQuantTable> tables[4];
  unsigned table_of[3] = {0, 0, 0};
  IccParts icc;
  ForEachJpegSegment(f, [&](unsigned marker,
                            const std::vector<unsigned char>& d) {
    if (marker == 0xE0 && !header->jfif && StartsWith(d, "JFIF", 5) &&
        d.size() >= 12) {
      // "JFIF\0", version (2), unit (1), X density (2), Y density (2).
      header->jfif = true;
      header->density = {d[7], unsigned{d[8]} << 8 | d[9],
                         unsigned{d[10]} << 8 | d[11]};
    } else if (marker == 0xE1 && header->exif.empty() &&
               StartsWith(d, "Exif\0\0", 6)) {
      header->exif.assign(d.begin(), d.end());
    } else if (marker == 0xE2 && StartsWith(d, "ICC_PROFILE", 12) &&
               d.size() >= 14) {
      icc.Add(d);
    } else if (marker == 0xDB) {
      ReadQuantTables(d, tables);
    } else if (IsFrameMarker(marker) && header->components == 0 &&
               d.size() >= 6) {
      // Precision, height (2), width (2), components; then for each: id,
      // sampling factors (h << 4 | v), table.
      const int components = d[5];
      if (components < 1 || d.size() < 6 + 3 * static_cast<size_t>(components))
        return;
      header->components = components;
      header->progressive = IsProgressiveFrame(marker);
      for (int c = 0; c < components && c < 3; ++c) {
        header->sampling.h[c] = d[6 + 3 * c + 1] >> 4;
        header->sampling.v[c] = d[6 + 3 * c + 1] & 0x0F;
        table_of[c] = d[6 + 3 * c + 2] & 0x03;
      }
    }
  });
  if (header->components >= 1) header->luma_table = tables[table_of[0]];
  if (header->components == 3) header->chroma_table = tables[table_of[1]];
  header->icc_profile = icc.Profile();
}

uint16_t Get16(const unsigned char* p, bool big) {
  return static_cast<uint16_t>(big ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
}

uint32_t Get32(const unsigned char* p, bool big) {
  return big ? Big32(p)
             : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) |
                   (uint32_t{p[1]} << 8) | p[0];
}

// Where in `exif` (as JpegHeader::exif) the value of its orientation entry
// is, a SHORT in byte order `big`; 0 when it has none that is well formed.
size_t FindOrientation(const std::string& exif, bool* big) {
  constexpr uint16_t kOrientationTag = 0x0112;
  constexpr uint16_t kShort = 3;
  if (exif.size() < 6 + 8 || exif.compare(0, 6, std::string("Exif\0\0", 6)))
    return 0;
  const auto* tiff = reinterpret_cast<const unsigned char*>(exif.data()) + 6;
  const size_t tiff_size = exif.size() - 6;
  if (std::memcmp(tiff, "MM\0*", 4) == 0) {
    *big = true;
  } else if (std::memcmp(tiff, "II*\0", 4) == 0) {
    *big = false;
  } else {
    return 0;
  }
  const uint32_t ifd = Get32(tiff + 4, *big);
  if (ifd > tiff_size - 2) return 0;
  const unsigned entries = Get16(tiff + ifd, *big);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t at = size_t{ifd} + 2 + size_t{i} * 12;
    if (at + 12 > tiff_size) return 0;
    const unsigned char* entry = tiff + at;
    if (Get16(entry, *big) != kOrientationTag) continue;
    if (Get16(entry + 2, *big) != kShort || Get32(entry + 4, *big) != 1)
      return 0;
    return 6 + at + 8;
  }
  return 0;
}

}  // namespace

PictureHeader ReadPictureHeader(const std::string& path) {
  PictureHeader header;
  File f(std::fopen(path.c_str(), "rbe"));
  if (!f) return header;
  unsigned char signature[8];
  const size_t got = std::fread(signature, 1, 8, f.get());
  if (got == 8 && std::memcmp(signature, kPngSignature, 8) == 0) {
    header.format = PictureHeader::Format::kPng;
    ReadPngHeader(f.get(), &header);
  } else if (got >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 &&
             signature[2] == 0xFF && std::fseek(f.get(), 2, SEEK_SET) == 0) {
    header.format = PictureHeader::Format::kJpeg;
    ReadJpegHeader(f.get(), &header.jpeg);
  }
  return header;
}

double PictureDpi(const PictureHeader& header) {
  double dpi = 0;
  if (header.format == PictureHeader::Format::kPng) {
    for (const PngChunk& c : header.png_chunks) {
      // X and Y per unit (4 bytes each), unit (1: metre; 0: aspect ratio).
      if (c.type != "pHYs" || c.data.size() != 9 || c.data[8] != 1) continue;
      dpi = Big32(reinterpret_cast<const unsigned char*>(c.data.data())) *
            kMetresPerInch;
    }
  } else if (header.format == PictureHeader::Format::kJpeg &&
             header.jpeg.jfif) {
    const double x = header.jpeg.density.x;
    dpi = header.jpeg.density.unit == 1   ? x
          : header.jpeg.density.unit == 2 ? x * kCentimetresPerInch
                                          : 0;
  }
  if (!std::isfinite(dpi) || dpi <= 0) return 0;
  // Pixels per metre state 96 dpi as 3780, which is 96.012.
  const double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

double ReadPictureDensity(const std::string& path) {
  return PictureDpi(ReadPictureHeader(path));
}

int ExifOrientation(const std::string& exif) {
  bool big = false;
  const size_t at = FindOrientation(exif, &big);
  if (at == 0) return 1;
  const int value =
      Get16(reinterpret_cast<const unsigned char*>(exif.data()) + at, big);
  return value >= 1 && value <= 8 ? value : 1;
}

std::string WithExifOrientation(std::string exif, int orientation) {
  bool big = false;
  const size_t at = FindOrientation(exif, &big);
  if (at == 0 || orientation < 1 || orientation > 8) return exif;
  exif[at + (big ? 0 : 1)] = '\0';
  exif[at + (big ? 1 : 0)] = static_cast<char>(orientation);
  return exif;
}

int ReadJpegOrientation(const std::string& path) {
  const PictureHeader header = ReadPictureHeader(path);
  return header.format == PictureHeader::Format::kJpeg
             ? ExifOrientation(header.jpeg.exif)
             : 1;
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

std::string WithPngChunks(const std::string& png,
                          const std::vector<PngChunk>& chunks) {
  // Signature (8), then the header chunk: length, "IHDR", 13 bytes, CRC.
  constexpr size_t kAfterHeader = 8 + 8 + 13 + 4;
  if (png.size() < kAfterHeader ||
      png.compare(0, 8, reinterpret_cast<const char*>(kPngSignature), 8) ||
      png.compare(12, 4, "IHDR") != 0) {
    return png;
  }
  std::string inserted;
  for (const PngChunk& c : chunks) {
    if (c.type.size() != 4 || c.data.size() > 0x7FFFFFFFu) return png;
    PutBig32(static_cast<uint32_t>(c.data.size()), &inserted);
    inserted += c.type;
    inserted += c.data;
    PutBig32(Crc32(Crc32(0, c.type.data(), 4), c.data.data(), c.data.size()),
             &inserted);
  }
  std::string out;
  out.reserve(png.size() + inserted.size());
  out.append(png, 0, kAfterHeader);
  out += inserted;
  out.append(png, kAfterHeader, std::string::npos);
  return out;
}

}  // namespace wmtool
