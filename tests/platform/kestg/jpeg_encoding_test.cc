// JPEG writing as asked (sampling, progression, Huffman tables, JFIF
// density, EXIF and ICC segments), read back by libjpeg itself, and the
// quality that a file's quantisation tables stand for.
#include "kestimg/jpeg_encoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "support/photo.h"

namespace {

using kestimg::JpegEncoding;
using kestimg::JpegQuantTable;
using testsupport::Photo;

// A row of a table of encodings.
struct EncodingCase {
  const char* name;
  JpegEncoding e;
};

// What libjpeg reads back from a file.
struct ReadBack {
  int components = 0;
  // Horizontal and vertical sampling factors of the first three components; components past the
  // third are not recorded.
  int h[3] = {}, v[3] = {};
  bool progressive = false;
  bool jfif = false;
  kestimg::JpegDensity density;
  std::vector<std::pair<int, std::string>> app_segments;  // marker, data
  std::string icc_profile;
  // The luma table is table 0 and the chroma table is table 1. Chroma stays all zero when the file
  // has no table 1.
  JpegQuantTable luma{}, chroma{};
  std::vector<unsigned char> pixels;  // RGB
};

struct Errors {
  // pub must be the first member, so that the jpeg_error_mgr pointer libjpeg holds can be cast
  // back to Errors in Jump.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp in
// ReadWithLibjpeg.
[[noreturn]] void Jump(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

// Header fields, saved markers, the ICC profile and the quantisation tables are all read after
// jpeg_read_header and before jpeg_start_decompress; only then are the pixels decoded.
void Read(jpeg_decompress_struct* cinfo, ReadBack* out) {
  jpeg_read_header(cinfo, TRUE);
  out->components = cinfo->num_components;
  for (int c = 0; c < cinfo->num_components && c < 3; ++c) {
    out->h[c] = cinfo->comp_info[c].h_samp_factor;
    out->v[c] = cinfo->comp_info[c].v_samp_factor;
  }
  out->progressive = cinfo->progressive_mode != 0;
  out->jfif = cinfo->saw_JFIF_marker != 0;
  out->density = {cinfo->density_unit, cinfo->X_density, cinfo->Y_density};
  // The list holds only the markers that jpeg_save_markers was asked to keep, in the order they
  // appear in the file.
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr;
       m = m->next) {
    out->app_segments.emplace_back(
        m->marker,
        std::string(reinterpret_cast<const char*>(m->data), m->data_length));
  }
  JOCTET* icc = nullptr;
  unsigned icc_size = 0;
  // jpeg_read_icc_profile joins the profile's pieces from all APP2 segments and returns a malloc'd
  // buffer, which is freed here after copying.
  if (jpeg_read_icc_profile(cinfo, &icc, &icc_size)) {
    out->icc_profile.assign(reinterpret_cast<const char*>(icc), icc_size);
    std::free(icc);
  }
  for (int i = 0; i < 64; ++i) {
    out->luma[i] = cinfo->quant_tbl_ptrs[0]->quantval[i];
    // Gray files have no table 1, so chroma is copied only when the table exists.
    if (cinfo->quant_tbl_ptrs[1] != nullptr)
      out->chroma[i] = cinfo->quant_tbl_ptrs[1]->quantval[i];
  }
  // Asking for RGB output makes every output pixel three bytes, which the buffer size below
  // assumes.
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  out->pixels.resize(size_t{cinfo->output_width} * cinfo->output_height * 3);
  // Each row is decoded straight into its slice of pixels, starting at output_scanline * 3 *
  // width.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out->pixels.data() +
                   size_t{cinfo->output_scanline} * 3 * cinfo->output_width;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
}

// Reads `jpeg` with libjpeg; false when libjpeg fails on it.
bool ReadWithLibjpeg(const std::string& jpeg, ReadBack* out) {
  // cinfo is declared before setjmp, so the error path can still destroy it after a jump.
  jpeg_decompress_struct cinfo;
  Errors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = Jump;
  // setjmp returns nonzero only when Jump fires during a libjpeg call below.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  // APP0 to APP15 are all kept, with up to 0xFFFF bytes each. This fills app_segments, and it also
  // keeps the APP2 segments that jpeg_read_icc_profile needs.
  for (int app = 0; app < 16; ++app)
    jpeg_save_markers(&cinfo, JPEG_APP0 + app, 0xFFFF);
  Read(&cinfo, out);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// An EXIF block with an empty first directory, and a profile longer than
// one segment holds, so that it takes two.
const std::string kExif =
    std::string("Exif\0\0MM\0*\0\0\0\x08\0\0\0\0\0\0", 20);
// At 70000 bytes the profile is more than one APP2 segment can carry. The pattern i * 7 % 251
// makes the pieces differ, so joining them in the wrong order would not match.
std::string LongProfile() {
  std::string profile(70000, '\0');
  for (size_t i = 0; i < profile.size(); ++i)
    profile[i] = static_cast<char>(i * 7 % 251);
  return profile;
}

TEST(JpegEncoding, WritesTheCodingAsked) {
  const auto frame = Photo(48, 32);
  std::vector<EncodingCase> cases(5);
  // Sampling is written as {h of Y, Cb, Cr} and {v of Y, Cb, Cr}: 4:2:2 doubles the luma's
  // horizontal factor, and 4:4:0 doubles its vertical factor.
  cases[0].name = "4:4:4, optimised";
  cases[0].e.sampling = {{1, 1, 1}, {1, 1, 1}};
  cases[0].e.optimize_coding = true;
  cases[1].name = "4:2:2, progressive, quality 40";
  cases[1].e.sampling = {{2, 1, 1}, {1, 1, 1}};
  cases[1].e.progressive = true;
  cases[1].e.quality = 40;
  cases[2].name = "4:4:0, an aspect ratio of 72:72";
  cases[2].e.sampling = {{1, 1, 1}, {2, 1, 1}};
  // Unit 0 gives only an aspect ratio, while unit 2 gives dots per centimetre.
  cases[2].e.density = {0, 72, 72};
  cases[3].name = "dots per centimetre, 118 x 59";
  cases[3].e.density = {2, 118, 59};
  cases[4].name = "no JFIF; EXIF and a profile of two segments";
  cases[4].e.jfif = false;
  cases[4].e.exif = kExif;
  cases[4].e.icc_profile = LongProfile();
  cases[4].e.quality = 60;
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string jpeg, error;
    ASSERT_TRUE(kestimg::EncodeJpeg(*frame, c.e, &jpeg, &error)) << error;
    ReadBack r;
    ASSERT_TRUE(ReadWithLibjpeg(jpeg, &r));
    EXPECT_EQ(3, r.components);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(static_cast<int>(c.e.sampling.h[k]), r.h[k]) << k;
      EXPECT_EQ(static_cast<int>(c.e.sampling.v[k]), r.v[k]) << k;
    }
    EXPECT_EQ(c.e.progressive, r.progressive);
    EXPECT_EQ(c.e.jfif, r.jfif);
    // Density and the APP0 position are checked only when a JFIF header was asked for; otherwise
    // libjpeg's values are not compared.
    if (c.e.jfif) {
      EXPECT_EQ(c.e.density.unit, r.density.unit);
      EXPECT_EQ(c.e.density.x, r.density.x);
      EXPECT_EQ(c.e.density.y, r.density.y);
      ASSERT_FALSE(r.app_segments.empty());
      EXPECT_EQ(JPEG_APP0, r.app_segments[0].first);
    }
    EXPECT_EQ(c.e.icc_profile, r.icc_profile);
    std::string exif;
    // The last APP1 segment is taken as EXIF. With none written, exif stays empty and must equal
    // the default empty request.
    for (const auto& segment : r.app_segments) {
      if (segment.first == JPEG_APP0 + 1) exif = segment.second;
    }
    EXPECT_EQ(c.e.exif, exif);
    // The estimate from the written tables must equal the requested quality exactly. This covers
    // the cases that keep JpegEncoding's default quality.
    EXPECT_EQ(c.e.quality, kestimg::EstimateJpegQuality(r.luma, &r.chroma));
  }
}

TEST(JpegEncoding, OptimisedAndProgressiveCodeTheSamePixels) {
  const auto frame = Photo(160, 120);
  JpegEncoding plain;
  plain.quality = 60;
  JpegEncoding optimised = plain;
  optimised.optimize_coding = true;
  JpegEncoding progressive = plain;
  progressive.progressive = true;
  std::string a, b, c;
  ASSERT_TRUE(kestimg::EncodeJpeg(*frame, plain, &a));
  ASSERT_TRUE(kestimg::EncodeJpeg(*frame, optimised, &b));
  ASSERT_TRUE(kestimg::EncodeJpeg(*frame, progressive, &c));
  // Optimised Huffman tables must shrink the file by more than 3%. Yet all three files must decode
  // to identical pixels, because the Huffman tables and the progressive scan order only change how
  // the same quantised coefficients are stored.
  EXPECT_LT(b.size(), a.size() * 97 / 100);
  ReadBack ra, rb, rc;
  ASSERT_TRUE(ReadWithLibjpeg(a, &ra));
  ASSERT_TRUE(ReadWithLibjpeg(b, &rb));
  ASSERT_TRUE(ReadWithLibjpeg(c, &rc));
  EXPECT_TRUE(ra.pixels == rb.pixels);
  EXPECT_TRUE(ra.pixels == rc.pixels);
}

TEST(JpegEncoding, RefusesWhatAFileCannotHold) {
  const auto frame = Photo(8, 8);
  std::vector<EncodingCase> cases(8);
  cases[0] = {"quality 0", {}};
  cases[0].e.quality = 0;
  cases[1] = {"quality 101", {}};
  cases[1].e.quality = 101;
  cases[2] = {"a factor of 0", {}};
  cases[2].e.sampling.v = {1, 0, 1};
  cases[3] = {"a factor of 5", {}};
  cases[3].e.sampling.h = {5, 1, 1};
  cases[4] = {"18 blocks", {}};
  // Luma at 4 x 4 is 16 blocks, and with one block each for Cb and Cr that makes 18 blocks per
  // MCU, above the JPEG limit of 10.
  cases[4].e.sampling = {{4, 1, 1}, {4, 1, 1}};
  cases[5] = {"unit 3", {}};
  // JFIF density units are only 0, 1 and 2, and each density is a 16-bit field, so 65536 does not
  // fit.
  cases[5].e.density = {3, 1, 1};
  cases[6] = {"density 65536", {}};
  cases[6].e.density = {1, 65536, 300};
  cases[7] = {"EXIF of 65534 bytes", {}};
  // One byte more than kMaxJpegSegmentData is more than a single APP1 segment can hold.
  cases[7].e.exif.assign(kestimg::kMaxJpegSegmentData + 1, 'x');
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The output is pre-filled with "stale" to show that a refused encoding empties it, besides
    // returning false and filling error.
    std::string jpeg = "stale", error;
    EXPECT_FALSE(kestimg::EncodeJpeg(*frame, c.e, &jpeg, &error));
    EXPECT_TRUE(jpeg.empty());
    EXPECT_FALSE(error.empty());
  }
}

TEST(JpegQualityEstimate, StandardTablesGiveTheirQualityBack) {
  const auto frame = Photo(16, 16);
  // Every standard quality from 10 to 100 must be recovered within 1, both from the two tables and
  // from the luma table alone.
  for (int q = 10; q <= 100; ++q) {
    SCOPED_TRACE(q);
    std::string jpeg;
    ASSERT_TRUE(kestimg::EncodeJpeg(*frame, q, 0, &jpeg));
    ReadBack r;
    ASSERT_TRUE(ReadWithLibjpeg(jpeg, &r));
    EXPECT_NEAR(q, kestimg::EstimateJpegQuality(r.luma, &r.chroma), 1);
    // Gray files have the luma table only.
    EXPECT_NEAR(q, kestimg::EstimateJpegQuality(r.luma, nullptr), 1);
  }
  // Tables at the ends: every step 1 is the best there is, every step 255
  // the worst.
  JpegQuantTable ones, worst;
  // All-one steps must give 100 and all-255 steps must give 1, the two ends of the scale.
  ones.fill(1);
  worst.fill(255);
  EXPECT_EQ(100, kestimg::EstimateJpegQuality(ones, &ones));
  EXPECT_EQ(1, kestimg::EstimateJpegQuality(worst, &worst));
}

}  // namespace
