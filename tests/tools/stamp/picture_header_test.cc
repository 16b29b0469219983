// What stamp reads of a picture's headers to write it as it came in: its
// resolution, orientation, how a JPEG is coded, a JPEG's EXIF block and
// colour profile, a PNG's colour and density chunks.

#include "tools/watermark/stamp/picture_header.h"

#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "kestimg/jpeg_encoding.h"
#include "support/photo.h"
#include "test_pictures.h"

namespace {

using tooltest::TempDir;
using tooltest::WriteFile;
using wmtool::PictureHeader;
using wmtool::PngChunk;

PictureHeader HeaderOf(const TempDir& dir, const std::string& bytes) {
  const std::string path = dir.path() + "/picture";
  WriteFile(path, bytes);
  return wmtool::ReadPictureHeader(path);
}

// Each case is written to its own name and its density read back, where 0 means no usable density.
// A pHYs of 11811 per metre is 299.9994 per inch and 3780 is 96.012, yet the cases expect exactly
// 300 and 96, so the reading comes out rounded. A JFIF density in centimetres is multiplied by
// 2.54 (100 gives 254). The "wide" case shows that a JPEG with x 300 and y 150 reads as its x
// density. Unit 0 in either format gives only an aspect ratio and reads as 0.
TEST(PictureDensity, ReadFromHeaders) {
  TempDir dir;
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  // A 4 by 3 frame at 24 bits; its width is checked again after the PNG with an added chunk is
  // decoded.
  ASSERT_TRUE(frame->AllocDirect(4, 3, 24));
  std::string png;
  ASSERT_TRUE(kestimg::EncodePng(*frame, 6, &png));
  // The density is given as unit, x, y; in JFIF, unit 0 is an aspect ratio, 1 is dots per inch and
  // 2 is dots per centimetre.
  const auto jpeg = [&](kestimg::JpegDensity density) {
    kestimg::JpegEncoding e;
    e.density = density;
    std::string out;
    EXPECT_TRUE(kestimg::EncodeJpeg(*frame, e, &out));
    return out;
  };
  // Unit 1 is per metre. The string serves three cases: as a whole, cut to its first 40 bytes for
  // "truncated.png", and for the decode check at the end.
  const std::string per_metre_300 =
      wmtool::WithPngChunks(png, {stamptest::PhysChunk(11811, 11811, 1)});
  struct Case {
    const char* name;
    std::string bytes;
    double want;
  };
  const Case kCases[] = {
      {"plain.png", png, 0},
      {"300.png", per_metre_300, 300},
      {"96.png",
       wmtool::WithPngChunks(png, {stamptest::PhysChunk(3780, 3780, 1)}), 96},
      {"aspect.png",
       wmtool::WithPngChunks(png, {stamptest::PhysChunk(1, 2, 0)}), 0},
      {"300.jpg", jpeg({1, 300, 300}), 300},
      {"wide.jpg", jpeg({1, 300, 150}), 300},
      {"per-cm.jpg", jpeg({2, 100, 100}), 254},
      {"aspect.jpg", jpeg({0, 72, 72}), 0},
      {"truncated.png", per_metre_300.substr(0, 40), 0},
      {"other", "not a picture", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name;
    WriteFile(path, c.bytes);
    EXPECT_EQ(c.want, wmtool::ReadPictureDensity(path));
  }
  // The chunk is well formed: the picture still decodes.
  std::string error;
  const auto image = kestimg::DecodeImage(
      reinterpret_cast<const unsigned char*>(per_metre_300.data()),
      per_metre_300.size(), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(4u, image->GetFrame(0)->GetWidth());
}

// Each encoding is read back from the header alone, and the quality estimated from the stored
// quantisation tables must equal the quality it was encoded with, from 10 up to 100.
TEST(JpegHeader, SaysHowTheFileIsCoded) {
  TempDir dir;
  const auto photo = testsupport::Photo(40, 24);
  const std::string profile = stamptest::IccProfile("RGB ", 70000);
  struct Case {
    const char* name;
    kestimg::JpegEncoding e;
  };
  // Only the fields set below differ from JpegEncoding's defaults; case 0 keeps the default
  // sampling and is the one named 4:2:0.
  std::vector<Case> cases(5);
  cases[0].name = "quality 10, 4:2:0";
  cases[0].e.quality = 10;
  cases[1].name = "quality 35, 4:2:2, progressive, per centimetre";
  cases[1].e.quality = 35;
  // Horizontal and vertical factors per component, so luma at 2 by 1 against chroma at 1 by 1 is
  // 4:2:2.
  cases[1].e.sampling = {{2, 1, 1}, {1, 1, 1}};
  cases[1].e.progressive = true;
  // Per centimetre, at x 118 and y 59, so unequal axes are read back as stored and not converted.
  cases[1].e.density = {2, 118, 59};
  cases[2].name = "quality 60, 4:4:4, aspect ratio, EXIF, profile";
  cases[2].e.quality = 60;
  cases[2].e.sampling = {{1, 1, 1}, {1, 1, 1}};
  cases[2].e.density = {0, 72, 72};
  cases[2].e.exif = stamptest::ExifBlock(6, false);
  cases[2].e.icc_profile = profile;
  cases[3].name = "quality 85, no JFIF, optimised";
  cases[3].e.quality = 85;
  cases[3].e.jfif = false;
  cases[3].e.optimize_coding = true;
  cases[4].name = "quality 100";
  cases[4].e.quality = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string jpeg;
    ASSERT_TRUE(kestimg::EncodeJpeg(*photo, c.e, &jpeg));
    const PictureHeader h = HeaderOf(dir, jpeg);
    ASSERT_EQ(PictureHeader::Format::kJpeg, h.format);
    EXPECT_EQ(3, h.jpeg.components);
    EXPECT_EQ(c.e.sampling.h, h.jpeg.sampling.h);
    EXPECT_EQ(c.e.sampling.v, h.jpeg.sampling.v);
    EXPECT_EQ(c.e.progressive, h.jpeg.progressive);
    EXPECT_EQ(c.e.jfif, h.jpeg.jfif);
    // Without JFIF there is no segment to carry a density, so it is compared only when one was
    // written.
    if (c.e.jfif) {
      EXPECT_EQ(c.e.density.unit, h.jpeg.density.unit);
      EXPECT_EQ(c.e.density.x, h.jpeg.density.x);
      EXPECT_EQ(c.e.density.y, h.jpeg.density.y);
    }
    EXPECT_EQ(c.e.exif, h.jpeg.exif);
    EXPECT_EQ(c.e.icc_profile, h.jpeg.icc_profile);
    ASSERT_TRUE(h.jpeg.luma_table && h.jpeg.chroma_table);
    EXPECT_EQ(c.e.quality, kestimg::EstimateJpegQuality(*h.jpeg.luma_table,
                                                        &*h.jpeg.chroma_table));
  }
  // A gray file: one component, one table.
  const PictureHeader gray = HeaderOf(dir, stamptest::GrayJpeg(16, 8, ""));
  EXPECT_EQ(1, gray.jpeg.components);
  ASSERT_TRUE(gray.jpeg.luma_table);
  EXPECT_FALSE(gray.jpeg.chroma_table);
  EXPECT_EQ(75, kestimg::EstimateJpegQuality(*gray.jpeg.luma_table, nullptr));
}

// The profile's APP2 parts are joined only when their counts agree and the numbers 1 to count each
// appear once, whatever their order in the file. A missing part, a repeat, part 0 or a segment cut
// short leaves no profile at all, not a partial one.
TEST(JpegHeader, ProfileOnlyWhenItsPartsFitTogether) {
  TempDir dir;
  std::string plain;
  // A small picture to which each case adds its APP2 segments; its three components are still read
  // after them.
  ASSERT_TRUE(kestimg::EncodeJpeg(*testsupport::Photo(8, 8), 90, 0, &plain));
  const auto with = [&](std::vector<std::string> parts) {
    std::string jpeg = plain;
    // Each goes after the first marker, so the last given comes first.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
      jpeg = stamptest::WithJpegSegment(jpeg, 0xE2, *it);
    return jpeg;
  };
  using stamptest::IccSegmentData;
  struct Case {
    const char* name;
    std::string jpeg;
    std::string want;
  };
  const Case kCases[] = {
      {"in order",
       with({IccSegmentData(1, 2, "ab"), IccSegmentData(2, 2, "cd")}), "abcd"},
      {"out of order",
       with({IccSegmentData(2, 2, "cd"), IccSegmentData(1, 2, "ab")}), "abcd"},
      {"a part missing", with({IccSegmentData(1, 2, "ab")}), ""},
      {"a part twice",
       with({IccSegmentData(1, 2, "ab"), IccSegmentData(1, 2, "ab"),
             IccSegmentData(2, 2, "cd")}),
       ""},
      {"counts differ",
       with({IccSegmentData(1, 2, "ab"), IccSegmentData(2, 3, "cd")}), ""},
      {"part 0", with({IccSegmentData(0, 1, "ab")}), ""},
      {"cut short", with({std::string("ICC_PROFILE\0\1", 13)}), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PictureHeader h = HeaderOf(dir, c.jpeg);
    EXPECT_EQ(c.want, h.jpeg.icc_profile);
    EXPECT_EQ(3, h.jpeg.components);  // read on past them
  }
}

// Of the colour and density chunks, only those with a good CRC are kept, in file order; tEXt is
// not kept. In the spoiled case, both the cHRM and the second gAMA are absent, and the one gAMA
// kept carries the first gAMA's data.
TEST(PngHeader, KeepsColourAndDensityChunksWithGoodCrcs) {
  TempDir dir;
  std::string png;
  ASSERT_TRUE(kestimg::EncodePng(*testsupport::Photo(4, 4), 6, &png));
  const PngChunk iccp =
      stamptest::IccpChunk(stamptest::IccProfile("RGB ", 132));
  const PngChunk gama{"gAMA", std::string("\0\0\xB1\x8F", 4)};
  const PngChunk chrm{"cHRM", std::string(32, '\x10')};
  const PngChunk srgb{"sRGB", std::string(1, '\0')};
  const PngChunk phys = stamptest::PhysChunk(2, 3, 0);
  const PngChunk text{"tEXt", std::string("Comment\0kept out", 17)};
  const PngChunk second_gama{"gAMA", std::string("\0\1\0\0", 4)};
  std::string bad_crc =
      wmtool::WithPngChunks(png, {iccp, text, gama, chrm, second_gama});
  // Spoil the CRC of cHRM, the fourth chunk after the header.
  const size_t chrm_at = bad_crc.find("cHRM");
  // The 4 type bytes and the 32 data bytes put this index on the first byte of cHRM's CRC;
  // flipping its low bit leaves the data intact and the check fails.
  bad_crc[chrm_at + 4 + 32] ^= 1;
  struct Case {
    const char* name;
    std::string png;
    std::vector<std::string> want;  // types, in order
  };
  const Case kCases[] = {
      {"every kind",
       wmtool::WithPngChunks(png, {phys, text, srgb, gama, chrm, iccp}),
       {"pHYs", "sRGB", "gAMA", "cHRM", "iCCP"}},
      {"a wrong CRC, a second gAMA", bad_crc, {"iCCP", "gAMA"}},
      {"none", png, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PictureHeader h = HeaderOf(dir, c.png);
    ASSERT_EQ(PictureHeader::Format::kPng, h.format);
    EXPECT_EQ(2, h.png_color_type);  // RGB
    std::vector<std::string> types;
    for (const PngChunk& chunk : h.png_chunks) {
      types.push_back(chunk.type);
      if (chunk.type == "iCCP") {
        EXPECT_EQ(iccp.data, chunk.data);
      } else if (chunk.type == "gAMA") {
        EXPECT_EQ(gama.data, chunk.data);
      }
    }
    EXPECT_EQ(c.want, types);
  }
  // Colour type 0 is grayscale in PNG.
  EXPECT_EQ(0, HeaderOf(dir, stamptest::GrayPng(4, 4)).png_color_type);
}

// Orientation is read from EXIF in both byte orders (MM big-endian, II little-endian), rewritten
// in place, and applied to the pixels.
TEST(PictureOrientation, ReadFromExifSetAndApplied) {
  TempDir dir;
  kcore::SmartPtr<kestimg::Frame> frame(new kestimg::Frame());
  ASSERT_TRUE(frame->AllocDirect(3, 2, 24));
  for (unsigned y = 0; y < 2; ++y) {
    // Only the first byte of each 3-byte pixel is set, so every stored pixel is told apart by one
    // number.
    for (unsigned x = 0; x < 3; ++x) frame->GetRow(y)[x * 3] = 10 * y + x;
  }
  std::string jpeg;
  ASSERT_TRUE(kestimg::EncodeJpeg(*frame, 90, 0, &jpeg));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool big : {true, false}) {
      SCOPED_TRACE(std::to_string(orientation) + (big ? " MM" : " II"));
      const std::string path = dir.path() + "/o.jpg";
      WriteFile(path, stamptest::WithExifOrientation(jpeg, orientation, big));
      EXPECT_EQ(orientation, wmtool::ReadJpegOrientation(path));
    }
  }
  WriteFile(dir.path() + "/plain.jpg", jpeg);
  // With no EXIF block, the orientation reads as 1.
  EXPECT_EQ(1, wmtool::ReadJpegOrientation(dir.path() + "/plain.jpg"));
  // Set again, in either byte order, with nothing else changed.
  for (bool big : {true, false}) {
    SCOPED_TRACE(big ? "MM" : "II");
    EXPECT_EQ(stamptest::ExifBlock(1, big),
              wmtool::WithExifOrientation(stamptest::ExifBlock(6, big), 1));
  }
  // A block too short to hold an orientation comes back unchanged.
  EXPECT_EQ("Exif", wmtool::WithExifOrientation("Exif", 1));

  // The stored pixel (x, y) holds 10 y + x; what each orientation shows,
  // row by row.
  struct Case {
    int orientation;
    unsigned width, height;
    std::vector<int> shown;
  };
  // Orientations 5 to 8 swap the sides, so 3 by 2 becomes 2 by 3. Under 6, the first shown row is
  // the stored left column from bottom to top: pixel (0,1) holds 10 and pixel (0,0) holds 0.
  const Case kCases[] = {
      {1, 3, 2, {0, 1, 2, 10, 11, 12}}, {2, 3, 2, {2, 1, 0, 12, 11, 10}},
      {3, 3, 2, {12, 11, 10, 2, 1, 0}}, {4, 3, 2, {10, 11, 12, 0, 1, 2}},
      {5, 2, 3, {0, 10, 1, 11, 2, 12}}, {6, 2, 3, {10, 0, 11, 1, 12, 2}},
      {7, 2, 3, {12, 2, 11, 1, 10, 0}}, {8, 2, 3, {2, 12, 1, 11, 0, 10}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.orientation);
    const auto out = wmtool::Oriented(frame, c.orientation);
    ASSERT_TRUE(out);
    ASSERT_EQ(c.width, out->GetWidth());
    ASSERT_EQ(c.height, out->GetHeight());
    std::vector<int> shown;
    for (unsigned y = 0; y < c.height; ++y) {
      for (unsigned x = 0; x < c.width; ++x) {
        // The first byte of each 3-byte pixel, the one the frame was filled through.
        shown.push_back(out->GetRow(y)[x * 3]);
      }
    }
    EXPECT_EQ(c.shown, shown);
  }
}

}  // namespace
