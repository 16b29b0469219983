/*
 * Tests the kestimg library: raw pixel rows and frames, the PNG writer, and the PNG and JPEG
 * decoders, including how they fail. Small helpers load fixture files, build synthetic PNG headers
 * and chunks, locate JPEG markers and produce frames with position-dependent bytes. These feed
 * round trips (encode, then decode, then compare rows) and corruption cases (truncate, flip bytes
 * or forge headers, then check the error text). Decoder tests read the process-wide count of frame
 * bytes in use before and after decoding, and keep the frames they compare against alive. Failure
 * messages are expected to be one line and to name the path or the reason.
 */
#include "kestimg/image.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/peak_memory.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Rgba = std::array<int, 4>;

// Fixtures live under $WM_TEST_DATA/images, or tests/data/images relative to the working directory
// when the variable is unset.
std::string DataPath(const std::string& name) {
  const char* root = std::getenv("WM_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/images/" + name;
}

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(DataPath(name), std::ios::binary);
  // A missing fixture is reported as a non-fatal failure; the caller then gets an empty vector,
  // which later decode asserts catch.
  EXPECT_TRUE(in.good()) << DataPath(name);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

// Both overloads pass a pointer and length, so a vector of exactly n bytes bounds what the decoder
// can see.
kcore::SmartPtr<kestimg::Image> Decode(const Bytes& bytes,
                                       std::string* error = nullptr) {
  return kestimg::DecodeImage(bytes.data(), bytes.size(), error);
}

kcore::SmartPtr<kestimg::Image> Decode(const std::string& bytes,
                                       std::string* error = nullptr) {
  return kestimg::DecodeImage(
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
      error);
}

// The pixel at (x, y) with alpha 255 for a 24-bit frame.
Rgba PixelAt(const kestimg::Frame& frame, unsigned x, unsigned y) {
  // Bits are divided by 8, so a 32-bit frame gives 4 bytes and the fourth byte is read as alpha.
  // For 24 bits, alpha is filled in as 255.
  const unsigned bytes = frame.GetBitsPerPixel() / 8;
  const unsigned char* p = frame.GetRow(y) + size_t{x} * bytes;
  return {p[0], p[1], p[2], bytes == 4 ? p[3] : 255};
}

// A frame whose every byte depends on its place, so that swapped, shifted
// or dropped bytes show.
kcore::SmartPtr<kestimg::Frame> PatternFrame(unsigned width, unsigned height,
                                             unsigned bits) {
  // A failed allocation is only an EXPECT, so the loops below still run on whatever the frame then
  // reports.
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  EXPECT_TRUE(frame->AllocDirect(width, height, bits));
  // A fixed seed makes every call with the same size and depth produce identical bytes.
  uint32_t state = 12345;
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = frame->GetRow(y);
    for (size_t i = 0; i < frame->GetStride(); ++i) {
      // This is a linear congruential step; the lower rows take its top 8 bits as noise.
      state = state * 1103515245u + 12345u;
      // Smooth areas with noise, as in rendered pictures.
      row[i] = static_cast<unsigned char>((y < height / 2) ? (i / 7 + y)
                                                           : (state >> 24));
    }
  }
  // For example, row 0 byte 14 holds 14/7+0 = 2, and row 3 byte 0 holds 3. Values wrap modulo 256
  // through the cast.
  return frame;
}

// ASSERTs here return only from this helper. The caller keeps running but is marked as failed.
void ExpectSameFrame(const kestimg::Frame& want, const kestimg::Frame& got) {
  ASSERT_EQ(want.GetWidth(), got.GetWidth());
  ASSERT_EQ(want.GetHeight(), got.GetHeight());
  ASSERT_EQ(want.GetBitsPerPixel(), got.GetBitsPerPixel());
  for (unsigned y = 0; y < want.GetHeight(); ++y) {
    // Only the first GetStride() bytes of each row are compared, so data past a row's stride in
    // memory is not checked.
    ASSERT_EQ(0, std::memcmp(want.GetRow(y), got.GetRow(y), want.GetStride()))
        << "row " << y;
  }
}

// A PNG of the IHDR chunk alone (with its CRC), claiming `width` x
// `height` pixels of `depth` bits and colour type `color_type` (2 is RGB).
Bytes PngHeaderOnly(uint32_t width, uint32_t height, unsigned char depth = 8,
                    unsigned char color_type = 2) {
  // These are the 8-byte PNG file signature. No IDAT or IEND follows, so a decoder that accepts
  // the header must then fail for lack of data.
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Writes v big-endian, as PNG lengths, sizes and CRCs are stored.
  auto put32 = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<unsigned char>(v >> shift));
  };
  // 13 is the IHDR data length: 4 width, 4 height, then depth, colour type, compression, filter
  // and interlace, one byte each.
  put32(13);
  // The CRC covers the chunk type and data but not the length, so it starts here, after the length
  // is written.
  const size_t chunk_start = out.size();
  for (char c : std::string("IHDR"))
    out.push_back(static_cast<unsigned char>(c));
  put32(width);
  put32(height);
  // Compression, filter and interlace are all 0, the only compression and filter methods and no
  // interlacing.
  for (unsigned char b :
       {depth, color_type, uint8_t{0}, uint8_t{0}, uint8_t{0}})
    out.push_back(b);
  // This is the bitwise CRC-32 PNG uses: start at all ones, shift right per bit, XOR the
  // polynomial when the low bit was 1, and invert at the end.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = chunk_start; i < out.size(); ++i) {
    crc ^= out[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put32(crc ^ 0xFFFFFFFFu);
  return out;
}

// `png` with a chunk of `type` holding `data` appended.
Bytes WithChunk(Bytes png, const std::string& type, const Bytes& data) {
  // Same big-endian writer and CRC as PngHeaderOnly. The chunk lands at the end, and no IEND is
  // added.
  auto put32 = [&png](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<unsigned char>(v >> shift));
  };
  // The length field counts the data bytes only, not the type or CRC.
  put32(static_cast<uint32_t>(data.size()));
  const size_t chunk_start = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = chunk_start; i < png.size(); ++i) {
    crc ^= png[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put32(crc ^ 0xFFFFFFFFu);
  return png;
}

// The offset of the first JPEG marker `code` (0xFF, code), or 0.
size_t FindMarker(const Bytes& jpeg, unsigned char code) {
  // Starting at 2 skips the start-of-image marker. Because no match can begin at offset 0, a
  // result of 0 is free to mean "not found".
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  return 0;
}

std::string TempPath(const std::string& name) {
  // The process id keeps runs that share a temp folder from clobbering each other's files.
  return ::testing::TempDir() + "/kestimg_" + std::to_string(::getpid()) + "_" +
         name;
}

bool FileExists(const std::string& path) {
  // F_OK checks existence only, so it is also true for a folder.
  return ::access(path.c_str(), F_OK) == 0;
}

// ---------------------------------------------------------------------------

TEST(Scanline, DepthOtherThan24IsTakenAs32) {
  // A requested depth of 16 gives a 32-bit line with 4 bytes per pixel, so pixel 2 starts 2 * 4 =
  // 8 bytes into the data.
  const kestimg::Scanline line24(5, 24), line16(5, 16);
  EXPECT_EQ(24u, line24.GetBitsPerPixel());
  EXPECT_EQ(32u, line16.GetBitsPerPixel());
  EXPECT_EQ(4u, line16.GetBytesPerPixel());
  EXPECT_EQ(line16.GetData() + 8, line16.GetPixel(2));
}

TEST(Scanline, MovesRowsBetweenDepths) {
  struct Case {
    unsigned frame_bits, line_bits, line_width;
  };
  // The cases cover every pairing of 24 and 32 bits at the frame's width of 3, a narrower line
  // (2), a wider one (5) and an empty one (0).
  const Case kCases[] = {{24, 24, 3}, {24, 32, 3}, {32, 24, 3}, {32, 32, 3},
                         {32, 24, 2}, {24, 32, 5}, {32, 32, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.frame_bits << " bit frame, " << c.line_bits
                 << " bit line of " << c.line_width);
    kestimg::Frame frame;
    ASSERT_TRUE(frame.AllocDirect(3, 2, c.frame_bits));
    for (unsigned x = 0; x < 3; ++x) {
      // Only row 1 is filled; row 0 stays zero from allocation and later receives the line back.
      unsigned char* p = frame.GetRow(1) + x * (c.frame_bits / 8);
      p[0] = static_cast<unsigned char>(10 + x);
      p[1] = static_cast<unsigned char>(20 + x);
      p[2] = static_cast<unsigned char>(30 + x);
      if (c.frame_bits == 32) p[3] = static_cast<unsigned char>(40 + x);
    }
    kestimg::Scanline line(c.line_width, c.line_bits);
    // Pixels the frame does not reach keep what they hold.
    for (unsigned x = 3; x < c.line_width; ++x) line.GetPixel(x)[0] = 99;
    // Only min(frame width, line width) pixels are copied. For {24, 32, 5}, pixels 3 and 4 keep
    // the 99 set above.
    ASSERT_TRUE(frame.GetScanline(1, line));
    for (unsigned x = 0; x < c.line_width; ++x) {
      const unsigned char* p = line.GetPixel(x);
      if (x >= 3) {
        EXPECT_EQ(99, p[0]);
        continue;
      }
      EXPECT_EQ(10 + x, p[0]);
      EXPECT_EQ(20 + x, p[1]);
      EXPECT_EQ(30 + x, p[2]);
      if (c.line_bits == 32) {
        // A 24-bit frame has no alpha to copy, so a 32-bit line gets 255 there.
        EXPECT_EQ(c.frame_bits == 32 ? 40 + x : 255u, p[3]);
      }
    }

    // Back into row 0: the same pixels, alpha 255 where the line had none.
    ASSERT_TRUE(frame.PutScanline(0, line));
    // For {32, 24, 2}, x = 0 and 1 are written back with alpha 255, since the line had no alpha. x
    // = 2 keeps the zeroed allocation, which PixelAt shows as {0,0,0,0} at 32 bits and {0,0,0,255}
    // at 24.
    const unsigned reached = std::min(3u, c.line_width);
    for (unsigned x = 0; x < 3; ++x) {
      const Rgba got = PixelAt(frame, x, 0);
      if (x >= reached) {
        EXPECT_EQ((Rgba{0, 0, 0, c.frame_bits == 32 ? 0 : 255}), got);
        continue;
      }
      const int alpha = c.frame_bits == 24  ? 255
                        : c.line_bits == 24 ? 255
                                            : 40 + int(x);
      EXPECT_EQ((Rgba{10 + int(x), 20 + int(x), 30 + int(x), alpha}), got);
    }
    // The frame has 2 rows, so row 2 is out of range in both directions.
    EXPECT_FALSE(frame.GetScanline(2, line));
    EXPECT_FALSE(frame.PutScanline(2, line));
  }
}

TEST(Frame, PutScanlineCopiesRawRowAtFrameDepth) {
  kestimg::Frame frame;
  ASSERT_TRUE(frame.AllocDirect(2, 2, 32));
  // These are 2 pixels of 4 bytes each; pixel 1 starts at byte 4, hence {5,6,7,8}.
  const unsigned char row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(frame.PutScanline(1, row));
  EXPECT_EQ((Rgba{5, 6, 7, 8}), PixelAt(frame, 1, 1));
  EXPECT_EQ((Rgba{0, 0, 0, 0}), PixelAt(frame, 0, 0));
  EXPECT_FALSE(frame.PutScanline(2, row));
  // The cast selects the raw-pointer overload over the Scanline one. A null row is refused, not
  // read.
  EXPECT_FALSE(
      frame.PutScanline(0, static_cast<const unsigned char*>(nullptr)));
  // A default-constructed frame has no rows, so any row index is refused.
  EXPECT_FALSE(kestimg::Frame().PutScanline(0, row));
}

TEST(Frame, AllocDirectKeepsToItsLimits) {
  struct Case {
    unsigned width, height, bits;
    bool ok;
  };
  const Case kCases[] = {
      {1, 1, 24, true},
      {3, 2, 32, true},
      {kestimg::kMaxDimension, 1, 32, true},
      {1, kestimg::kMaxDimension, 24, true},
      {0, 5, 24, false},
      {5, 0, 24, false},
      {4, 4, 16, false},
      {4, 4, 8, false},
      {kestimg::kMaxDimension + 1, 1, 24, false},
      {1, kestimg::kMaxDimension + 1, 24, false},
      {8193, 8192, 24, false},  // one row over kMaxPixels
      {kestimg::kMaxDimension, kestimg::kMaxDimension, 32, false},
      {~0u, ~0u, 32, false},  // the product overflows 32 bits
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " x " << c.height << " x " << c.bits);
    kestimg::Frame frame;
    // Allocating a 2 x 2 frame first makes a failed call prove that it clears the earlier size and
    // depth, not just that it leaves a fresh frame alone.
    ASSERT_TRUE(frame.AllocDirect(2, 2, 24));  // replaced either way
    EXPECT_EQ(c.ok, frame.AllocDirect(c.width, c.height, c.bits));
    if (c.ok) {
      EXPECT_EQ(c.width, frame.GetWidth());
      EXPECT_EQ(c.height, frame.GetHeight());
      EXPECT_EQ(c.bits, frame.GetBitsPerPixel());
      // Rows carry no padding: a stride of width * bits / 8, such as 3 * 32 / 8 = 12 for the 3 x 2
      // case.
      EXPECT_EQ(size_t{c.width} * c.bits / 8, frame.GetStride());
      const unsigned char* last = frame.GetRow(c.height - 1);
      // Reading the last byte of the last row checks both that the buffer spans height * stride
      // and that it starts zeroed.
      EXPECT_EQ(0, last[frame.GetStride() - 1]);
    } else {
      EXPECT_TRUE(frame.IsEmpty());
      EXPECT_EQ(0u, frame.GetWidth());
      EXPECT_EQ(0u, frame.GetHeight());
      EXPECT_EQ(0u, frame.GetBitsPerPixel());
    }
  }
}

TEST(Image, HoldsFramesInOrder) {
  kcore::SmartPtr<kestimg::Image> image(new kestimg::Image());
  // Asking for a frame that does not exist yields null rather than failing.
  EXPECT_TRUE(image->GetFrame(0).IsNull());
  // With no argument, AddFrame creates, stores and returns a new empty frame.
  kcore::SmartPtr<kestimg::Frame> first = image->AddFrame();
  kcore::SmartPtr<kestimg::Frame> second(new kestimg::Frame());
  image->AddFrame(second);
  // A null frame is not stored, which is why the count below is 2, not 3.
  image->AddFrame(kcore::SmartPtr<kestimg::Frame>());
  ASSERT_EQ(2u, image->GetNumFrames());
  EXPECT_EQ(first, image->GetFrame(0));
  EXPECT_EQ(second, image->GetFrame(1));
  EXPECT_TRUE(image->GetFrame(2).IsNull());
  EXPECT_TRUE(first->IsEmpty());
}

// ---------------------------------------------------------------------------

TEST(PngWriter, RoundTripsThroughDecoder) {
  // A width of 37 gives strides of 111 and 148 bytes, which are not multiples of any word size.
  // Every allowed level from 0 to 9 is sampled, including 0.
  for (unsigned bits : {24u, 32u}) {
    for (int level : {0, 1, 2, 4, 6, 9}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, level " << level);
      const kcore::SmartPtr<kestimg::Frame> frame = PatternFrame(37, 23, bits);
      std::string png, error;
      ASSERT_TRUE(kestimg::EncodePng(*frame, level, &png, &error)) << error;
      kcore::SmartPtr<kestimg::Image> image = Decode(png, &error);
      ASSERT_TRUE(image) << error;
      ASSERT_EQ(1u, image->GetNumFrames());
      ExpectSameFrame(*frame, *image->GetFrame(0));
    }
  }
}

// The file goes through the same path-based write and read a caller would use; it is removed at
// the end.
TEST(PngWriter, WritesFileThatDecodes) {
  const std::string path = TempPath("write.png");
  const kcore::SmartPtr<kestimg::Frame> frame = PatternFrame(64, 40, 32);
  std::string error;
  ASSERT_TRUE(kestimg::WritePng(path, *frame, 1, &error)) << error;
  kcore::SmartPtr<kestimg::Image> image =
      kestimg::DecodeImageFile(path, &error);
  ASSERT_TRUE(image) << error;
  ExpectSameFrame(*frame, *image->GetFrame(0));
  // Level 0 stores the pixels: larger than what level 9 makes.
  std::string stored, packed;
  ASSERT_TRUE(kestimg::EncodePng(*frame, 0, &stored));
  ASSERT_TRUE(kestimg::EncodePng(*frame, 9, &packed));
  // 64 * 40 * 4 = 10240 raw bytes. Stored output must exceed that, because PNG adds a filter byte
  // per row and chunk and stream framing around it.
  EXPECT_GT(stored.size(), 64u * 40u * 4u);
  EXPECT_LT(packed.size(), stored.size());
  std::remove(path.c_str());
}

// Each case is expected to fail and to leave no file behind. The error must name the path and stay
// on one line.
TEST(PngWriter, RefusesBadArgumentsAndPaths) {
  const kcore::SmartPtr<kestimg::Frame> frame = PatternFrame(4, 4, 24);
  const kestimg::Frame empty;
  struct Case {
    const char* name;
    const kestimg::Frame* frame;
    int level;
    std::string path;
  };
  const Case kCases[] = {
      {"empty frame", &empty, 6, TempPath("empty.png")},
      {"level 10", frame.Get(), 10, TempPath("level10.png")},
      {"level -1", frame.Get(), -1, TempPath("level-1.png")},
      {"missing folder", frame.Get(), 6, TempPath("no/such/folder.png")},
      {"folder as file", frame.Get(), 6, ::testing::TempDir()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(kestimg::WritePng(c.path, *c.frame, c.level, &error));
    EXPECT_NE(std::string::npos, error.find(c.path)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    if (c.path != ::testing::TempDir()) {
      EXPECT_FALSE(FileExists(c.path));
    }

    // "old" checks that a failed encode clears the output instead of leaving stale contents.
    std::string out = "old", encode_error;
    const bool encoded =
        kestimg::EncodePng(*c.frame, c.level, &out, &encode_error);
    // Only the empty frame and out-of-range levels are encoder errors. The path cases encode fine,
    // so their result is not checked.
    if (c.frame->IsEmpty() || c.level < 0 || c.level > 9) {
      EXPECT_FALSE(encoded);
      EXPECT_TRUE(out.empty());
      EXPECT_FALSE(encode_error.empty());
    }
  }
}

TEST(PngWriter, FailedWriteRemovesTheFile) {
  // Files may grow to 1000 bytes only; beyond, writes fail with EFBIG.
  struct rlimit old_limit;
  // The current limits are saved so they can be put back right after the write.
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old_limit));
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of the signal ending the
  // test process.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));

  const std::string path = TempPath("too_large.png");
  // At level 0, 300 * 300 * 4 = 360000 bytes of pixels are stored, far past the 1000-byte limit.
  const kcore::SmartPtr<kestimg::Frame> frame = PatternFrame(300, 300, 32);
  std::string error;
  const bool written = kestimg::WritePng(path, *frame, 0, &error);
  // Limits and handler are restored before any check, so later tests write files normally.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(written);
  EXPECT_NE(std::string::npos, error.find("too large")) << error;
  EXPECT_FALSE(FileExists(path));
}

// ---------------------------------------------------------------------------

struct Sample {
  unsigned x, y;
  Rgba want;
};

TEST(DecodeImage, ReadsFixtures) {
  struct Case {
    const char* file;
    unsigned width, height, bits;
    // Each sampled channel, alpha included, may differ from the expected value by at most this
    // much.
    int tolerance;  // per channel; JPEG is lossy
    std::vector<Sample> samples;
  };
  const Case kCases[] = {
      // Palette of 4 bits with a tRNS chunk: index 1 half transparent,
      // index 4 transparent, index 3 beyond the tRNS entries opaque.
      {"palette_trns.png",
       3,
       2,
       32,
       0,
       {{0, 0, {255, 0, 0, 255}},
        {1, 0, {0, 255, 0, 128}},
        {2, 0, {0, 0, 255, 255}},
        {0, 1, {0, 0, 0, 0}},
        {2, 1, {255, 255, 255, 255}}}},
      // 2-bit gray: levels spread over 0..255 and turned into RGB.
      {"gray2.png",
       3,
       2,
       24,
       0,
       {{0, 0, {0, 0, 0, 255}},
        {1, 0, {85, 85, 85, 255}},
        {2, 0, {170, 170, 170, 255}},
        {0, 1, {255, 255, 255, 255}}}},
      // 16-bit gray rows 0, 0x8000 and 0xFFFF.
      {"gray16.png",
       4,
       3,
       24,
       0,
       {{0, 0, {0, 0, 0, 255}},
        {3, 1, {128, 128, 128, 255}},
        {2, 2, {255, 255, 255, 255}}}},
      // Adam7: red square at the top left, one blue pixel at the far corner.
      {"interlaced.png",
       9,
       9,
       24,
       0,
       {{0, 0, {255, 0, 0, 255}},
        {4, 4, {255, 0, 0, 255}},
        {5, 5, {255, 255, 255, 255}},
        {8, 0, {255, 255, 255, 255}},
        {8, 8, {0, 0, 255, 255}},
        {7, 8, {255, 255, 255, 255}}}},
      // Baseline 4:2:0: left half red, right half blue.
      {"baseline.jpg",
       16,
       16,
       24,
       12,
       {{0, 0, {254, 0, 0, 255}},
        {3, 12, {254, 0, 0, 255}},
        {12, 3, {0, 0, 254, 255}}}},
      {"progressive.jpg",
       16,
       8,
       24,
       12,
       {{2, 2, {255, 255, 255, 255}}, {13, 5, {0, 255, 0, 255}}}},
      {"gray.jpg",
       8,
       8,
       24,
       2,
       {{0, 0, {100, 100, 100, 255}}, {7, 7, {100, 100, 100, 255}}}},
      // Adobe YCCK, stored inverted: red.
      {"cmyk.jpg",
       8,
       8,
       24,
       12,
       {{0, 0, {255, 0, 0, 255}}, {7, 7, {255, 0, 0, 255}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    std::string error;
    kcore::SmartPtr<kestimg::Image> image =
        kestimg::DecodeImageFile(DataPath(c.file), &error);
    ASSERT_TRUE(image) << error;
    // Each fixture holds a single picture, so exactly one frame is expected.
    ASSERT_EQ(1u, image->GetNumFrames());
    const kestimg::Frame& frame = *image->GetFrame(0);
    EXPECT_EQ(c.width, frame.GetWidth());
    EXPECT_EQ(c.height, frame.GetHeight());
    EXPECT_EQ(c.bits, frame.GetBitsPerPixel());
    for (const Sample& s : c.samples) {
      SCOPED_TRACE(testing::Message() << "pixel " << s.x << "," << s.y);
      const Rgba got = PixelAt(frame, s.x, s.y);
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(s.want[i], got[i], c.tolerance) << "channel " << i;
    }
  }
}

// Every proper prefix is tried, from 0 bytes up to one byte short of the whole file. Each must
// fail with a non-empty, one-line error.
TEST(DecodeImage, EveryTruncationFailsCleanly) {
  for (const char* file : {"palette_trns.png", "interlaced.png", "gray16.png",
                           "baseline.jpg", "progressive.jpg", "cmyk.jpg"}) {
    SCOPED_TRACE(file);
    const Bytes whole = ReadFixture(file);
    // The whole file must decode first; otherwise the failures below would prove nothing.
    ASSERT_TRUE(Decode(whole));
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(testing::Message()
                   << n << " of " << whole.size() << " bytes");
      // A copy of exactly n bytes, so that ASan sees any read beyond it.
      const Bytes part(whole.begin(),
                       whole.begin() + static_cast<std::ptrdiff_t>(n));
      std::string error;
      EXPECT_FALSE(Decode(part, &error));
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    }
  }
}

TEST(DecodeImage, CorruptDataFailsWithReason) {
  const Bytes png = ReadFixture("interlaced.png");
  const Bytes jpeg = ReadFixture("baseline.jpg");
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;  // part of the reason
  };
  std::vector<Case> cases;
  {
    Bytes b = png;
    b[b.size() - 30] ^= 0x55;  // inside IDAT: its CRC no longer matches
    cases.push_back({"PNG pixel data", b, "PNG: IDAT"});
  }
  {
    Bytes b = png;
    // Offset 25 is IHDR's colour-type byte: 8 signature bytes, 4 length and 4 type, then 4 width,
    // 4 height and 1 depth. Setting it to 0 (gray) is itself valid, so only the CRC check can
    // reject it.
    b[8 + 8 + 9] = 0;  // IHDR changed without its CRC
    cases.push_back({"PNG header CRC", b, "PNG: IHDR: CRC error"});
  }
  // Colour type 7 is not defined by PNG.
  cases.push_back({"PNG colour type 7", PngHeaderOnly(4, 4, 8, 7),
                   "PNG: Invalid IHDR data"});
  // RGB allows only 8 or 16 bits per sample, so 4 bits is refused.
  cases.push_back({"PNG RGB of 4 bits", PngHeaderOnly(4, 4, 4, 2),
                   "PNG: Invalid IHDR data"});
  {
    Bytes b = png;
    b[1] = 'Q';
    cases.push_back({"PNG signature", b, "not a PNG or JPEG"});
  }
  {
    Bytes b = jpeg;
    // 0xDA is the JPEG start-of-scan marker.
    const size_t sos = FindMarker(b, 0xDA);
    ASSERT_NE(0u, sos);
    // A restart marker where none may be, inside the entropy-coded data.
    b[sos + 20] = 0xFF;
    b[sos + 21] = 0xD3;
    cases.push_back({"JPEG scan data", b, "JPEG: Corrupt JPEG data"});
  }
  {
    Bytes b = jpeg;
    // 0xC0 is the baseline start-of-frame marker. Its precision byte follows the 2 marker bytes
    // and the 2 length bytes.
    const size_t sof = FindMarker(b, 0xC0);
    ASSERT_NE(0u, sof);
    b[sof + 4] = 12;  // precision 12 bits, which this decoder does not take
    cases.push_back({"JPEG precision", b, "JPEG: "});
  }
  // A GIF signature is recognised as neither format and is rejected by its first bytes.
  cases.push_back({"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
                   "not a PNG or JPEG"});
  cases.push_back({"empty", Bytes{}, "no image data"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, &error));
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n')) << error;
  }
}

TEST(DecodeImage, HugeHeaderIsRefusedBeforeThePixels) {
  // Only a header: a decoder that went on to the pixels would report
  // truncated data, not the size.
  Bytes jpeg = ReadFixture("baseline.jpg");
  const size_t sof = FindMarker(jpeg, 0xC0);
  ASSERT_NE(0u, sof);
  // 30000 >> 8 = 117 and 30000 & 0xFF = 48, with 117 * 256 + 48 = 30000. Height and width follow
  // the precision byte in the frame header.
  jpeg[sof + 5] = 30000 >> 8;  // height
  jpeg[sof + 6] = 30000 & 0xFF;
  jpeg[sof + 7] = 30000 >> 8;  // width
  jpeg[sof + 8] = 30000 & 0xFF;
  jpeg.resize(FindMarker(jpeg, 0xDA) + 40);  // cut inside the scan

  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The 70000 x 1 and 1 x 2^31-1 cases have small pixel counts, so they must be refused on one
  // side's length alone.
  const Case kCases[] = {
      {"PNG 60000 x 60000", PngHeaderOnly(60000, 60000)},
      {"PNG 8193 x 8192", PngHeaderOnly(8193, 8192)},
      {"PNG 70000 x 1", PngHeaderOnly(70000, 1)},
      {"PNG 1 x 2^31-1", PngHeaderOnly(1, 0x7FFFFFFF)},
      {"JPEG 30000 x 30000", jpeg},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, &error));
    EXPECT_NE(std::string::npos, error.find("limit")) << error;
  }
  // Within the limits, the same header fails for want of pixel data.
  std::string error;
  // With 8192 x 8192 within the limits, the header passes and the missing IDAT gives "truncated".
  // This shows the cases above failed on size and not on missing data.
  EXPECT_FALSE(Decode(PngHeaderOnly(8192, 8192), &error));
  EXPECT_NE(std::string::npos, error.find("truncated")) << error;
}

TEST(DecodeImage, LimitsOfTheCallerHold) {
  const Bytes png = ReadFixture("interlaced.png");
  // The probe stays alive through the whole test, so its bytes are part of every
  // GetFrameBytesInUse() reading below.
  const kcore::SmartPtr<kestimg::Image> probe = Decode(png);
  ASSERT_TRUE(probe);
  const kestimg::Frame& frame = *probe->GetFrame(0);
  const uint64_t pixels = uint64_t{frame.GetWidth()} * frame.GetHeight();
  // For this 9 x 9 RGB fixture that is 81 pixels and 27 * 9 = 243 bytes.
  const uint64_t bytes = frame.GetStride() * frame.GetHeight();

  struct Case {
    const char* name;
    uint64_t max_image_pixels;
    // The decoder's total limit is absolute and includes frames already alive. Each case therefore
    // adds the current in-use count, and a limit of exactly the frame's bytes still succeeds.
    uint64_t max_total_above_use;  // the total allowed, above what is in use
    const char* reason;            // null: decodes
  };
  const Case kCases[] = {
      {"exactly the pixels", pixels, bytes, nullptr},
      {"one pixel fewer", pixels - 1, bytes, "(max_image_pixels)"},
      {"one byte less in all", pixels, bytes - 1, "(max_decoded_bytes_total"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kestimg::DecodeLimits limits;
    limits.max_image_pixels = c.max_image_pixels;
    limits.max_decoded_bytes_total =
        kestimg::GetFrameBytesInUse() + c.max_total_above_use;
    std::string error;
    const kcore::SmartPtr<kestimg::Image> image =
        kestimg::DecodeImage(png.data(), png.size(), &error, limits);
    if (c.reason == nullptr) {
      EXPECT_TRUE(image) << error;
    } else {
      EXPECT_FALSE(image);
      EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
  }
  // Frames count while they live.
  const uint64_t before = kestimg::GetFrameBytesInUse();
  kcore::SmartPtr<kestimg::Image> image = Decode(png);
  // The count rises by exactly the frame's stride * height when the image is decoded.
  EXPECT_EQ(before + bytes, kestimg::GetFrameBytesInUse());
  // Dropping the last reference frees the frame and gives its bytes back to the count.
  image = nullptr;
  EXPECT_EQ(before, kestimg::GetFrameBytesInUse());
}

TEST(DecodeImage, AProgressiveJpegCountsItsCoefficientsWhileDecoded) {
  // A progressive picture is decoded through a buffer of its coefficients,
  // which counts against the limit with the pixels; a baseline one needs
  // none.
  struct Case {
    const char* file;
    bool needs_more_than_pixels;
  };
  const Case kCases[] = {{"progressive.jpg", true}, {"baseline.jpg", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const Bytes jpeg = ReadFixture(c.file);
    const kcore::SmartPtr<kestimg::Image> probe = Decode(jpeg);
    ASSERT_TRUE(probe);
    const kestimg::Frame& frame = *probe->GetFrame(0);
    // Despite its name, this is bytes: stride * height, for example 48 * 8 = 384 for a 16 x 8 RGB
    // picture.
    const uint64_t pixels = frame.GetStride() * frame.GetHeight();
    kestimg::DecodeLimits limits;
    // Room for exactly the output pixels. A baseline picture fits, while a progressive one also
    // needs its coefficient buffer and is refused.
    limits.max_decoded_bytes_total = kestimg::GetFrameBytesInUse() + pixels;
    std::string error;
    const kcore::SmartPtr<kestimg::Image> tight =
        kestimg::DecodeImage(jpeg.data(), jpeg.size(), &error, limits);
    EXPECT_EQ(c.needs_more_than_pixels, tight.IsNull()) << error;
    if (c.needs_more_than_pixels) {
      EXPECT_NE(std::string::npos,
                error.find("the memory to decode the picture"))
          << error;
    }
    // Once decoded, only the pixels count.
    const uint64_t before = kestimg::GetFrameBytesInUse();
    // With ten times the room, both decode. Afterwards the count has grown only by the pixels, so
    // any coefficient buffer was released.
    limits.max_decoded_bytes_total = before + 10 * pixels;
    const kcore::SmartPtr<kestimg::Image> roomy =
        kestimg::DecodeImage(jpeg.data(), jpeg.size(), &error, limits);
    ASSERT_TRUE(roomy) << error;
    EXPECT_EQ(before + pixels, kestimg::GetFrameBytesInUse());
  }
}

TEST(DecodeImageFile, HugeFilesAndHeadersTakeNoMemoryForTheirSize) {
  // truncate extends the file with a hole, so its 3 GiB reads as zeros without using disk.
  constexpr uint64_t kHuge = uint64_t{3} << 30;  // sparse: no disk used
  // Peak memory growth must stay under 64 MiB while the file is 3 GiB, so the decoder may not read
  // the whole file into memory.
  constexpr uint64_t kBound = uint64_t{64} << 20;
  struct Case {
    const char* name;
    // An empty head leaves the file all zeros, which neither format accepts.
    Bytes head;  // the first bytes of a file of kHuge bytes
    uint64_t max_image_pixels;
    const char* reason;
    bool allocates;  // the pixels are allocated, though never touched
  };
  const Case kCases[] = {
      {"zeros", Bytes{}, kestimg::kMaxPixels, "not a PNG or JPEG", false},
      {"PNG beyond the limit", PngHeaderOnly(8193, 8192), kestimg::kMaxPixels,
       "(max_image_pixels)", false},
      {"PNG beyond the caller's limit", PngHeaderOnly(4096, 4096), 1000000,
       "(max_image_pixels)", false},
      // Within the limits, but its data fails at once: its 192 MiB of
      // pixels are never touched.
      {"PNG at the limit, its data broken",
       WithChunk(PngHeaderOnly(8192, 8192), "IDAT", Bytes(16, 0xFF)),
       kestimg::kMaxPixels, "PNG: ", true},
  };
  const std::string path = TempPath("huge.png");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.head.data()),
                static_cast<std::streamsize>(c.head.size()));
    }
    // The head written above stays at the front; everything after it reads as zero bytes.
    ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(kHuge)));
    bool ok = false;
    // The lambda returns true only if decoding failed with the expected reason. That verdict is
    // checked through ok, and the peak growth is checked against kBound.
    const uint64_t growth = testsupport::PeakGrowthOf(
        [&] {
          kestimg::DecodeLimits limits;
          limits.max_image_pixels = c.max_image_pixels;
          std::string error;
          // The limits built in the lambda are used for this one decode only.
          return !kestimg::DecodeImageFile(path, &error, limits) &&
                 error.find(c.reason) != std::string::npos;
        },
        &ok);
    EXPECT_TRUE(ok);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer clears its own shadow of every allocation.
    if (c.allocates) continue;
#endif
    // Allocated but untouched pixel pages are expected to add little to peak memory, so even the
    // 8192 x 8192 case must stay under the bound.
    EXPECT_LT(growth, kBound);
  }
  std::remove(path.c_str());
}

TEST(DecodeImageFile, NamesThePathOnFailure) {
  const std::string missing = TempPath("missing.png");
  // An empty name gives ".../images/", the fixture folder, which exists but is not a regular file.
  const std::string not_image = DataPath("");  // the folder itself
  std::string error;
  EXPECT_FALSE(kestimg::DecodeImageFile(missing, &error));
  EXPECT_NE(std::string::npos, error.find(missing)) << error;
  EXPECT_NE(std::string::npos, error.find("No such file")) << error;
  EXPECT_FALSE(kestimg::DecodeImageFile(not_image, &error));
  EXPECT_NE(std::string::npos, error.find("not a regular file")) << error;
  // A null error pointer is allowed.
  EXPECT_FALSE(kestimg::DecodeImageFile(missing));
}

TEST(DecodeImage, ThreadsDecodeAtOnce) {
  const Bytes png = ReadFixture("interlaced.png");
  const Bytes jpeg = ReadFixture("progressive.jpg");
  const kcore::SmartPtr<kestimg::Image> want_png = Decode(png);
  const kcore::SmartPtr<kestimg::Image> want_jpeg = Decode(jpeg);
  ASSERT_TRUE(want_png && want_jpeg);
  Bytes broken = jpeg;
  broken.resize(broken.size() / 2);

  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  // Four threads decode the same inputs at once, 50 times each. Whether a thread decodes PNG or
  // JPEG follows the parity of i + t, so the formats run side by side. A truncated JPEG is decoded
  // every time too, so error paths run concurrently as well.
  for (int t = 0; t < 4; ++t) {
    // Each thread counts into its own slot of failures, so no counter is shared between threads.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const bool use_png = (i + t) % 2 == 0;
        const kcore::SmartPtr<kestimg::Image> got =
            Decode(use_png ? png : jpeg);
        const kestimg::Frame& want =
            *(use_png ? want_png : want_jpeg)->GetFrame(0);
        // The whole pixel block is compared in one call, starting at row 0 and running stride *
        // height bytes, which treats the rows as one contiguous buffer.
        if (!got || std::memcmp(got->GetFrame(0)->GetRow(0), want.GetRow(0),
                                want.GetStride() * want.GetHeight()) != 0) {
          ++failures[t];
        }
        std::string error;
        // Half a progressive JPEG must fail, and must fail with a message.
        if (Decode(broken, &error) || error.empty()) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Checked only after every thread has joined, so all the counts are final.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(0, failures[t]) << "thread " << t;
}

}  // namespace
