// JPEG writing through libjpeg(-turbo).
//
// As in reading (jpeg_codec.cc), libjpeg's error_exit longjmps back to the
// setjmp in WriteGuarded, whose frame and callees hold no object with a
// destructor; the output buffer libjpeg allocates is freed by EncodeJpeg.

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "image_codecs.h"
#include "kestimg/image.h"
#include "kestimg/jpeg_encoding.h"

namespace kestimg {
namespace {

// The largest resolution a JFIF header holds.
constexpr unsigned kMaxJfifDensity = 65535;
// The most 8x8 blocks that one unit of the three components may hold.
constexpr unsigned kMaxBlocksInUnit = 10;
constexpr unsigned kMaxSamplingFactor = 4;

// The example tables of the JPEG standard, which libjpeg scales by quality
// (natural order).
constexpr JpegQuantTable kStandardLuma = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr JpegQuantTable kStandardChroma = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

struct JpegWriteErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnWriteError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegWriteErrors*>(cinfo->err);
  errors->pub.format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// What one compression reads and where it writes.
struct WriteJob {
  const Frame* frame;
  const JpegEncoding* encoding;
  unsigned char** buffer;
  unsigned long* size;
  unsigned char* row;  // one 24-bit row, for a 32-bit frame
};

void SetUp(jpeg_compress_struct* cinfo, const Frame& frame,
           const JpegEncoding& e) {
  cinfo->image_width = frame.GetWidth();
  cinfo->image_height = frame.GetHeight();
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, e.quality, TRUE);
  for (int c = 0; c < 3; ++c) {
    cinfo->comp_info[c].h_samp_factor = static_cast<int>(e.sampling.h[c]);
    cinfo->comp_info[c].v_samp_factor = static_cast<int>(e.sampling.v[c]);
  }
  cinfo->optimize_coding = e.optimize_coding ? TRUE : FALSE;
  if (e.progressive) jpeg_simple_progression(cinfo);
  cinfo->write_JFIF_header = e.jfif ? TRUE : FALSE;
  cinfo->density_unit = static_cast<UINT8>(e.density.unit);
  cinfo->X_density = static_cast<UINT16>(e.density.x);
  cinfo->Y_density = static_cast<UINT16>(e.density.y);
}

// Runs the whole compression into libjpeg's memory destination. Returns
// false with the reason in `errors->message` on a libjpeg error.
bool WriteGuarded(jpeg_compress_struct* cinfo, JpegWriteErrors* errors,
                  const WriteJob* job) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, job->buffer, job->size);
  const Frame& frame = *job->frame;
  const JpegEncoding& e = *job->encoding;
  SetUp(cinfo, frame, e);
  // The file header (and JFIF) is written here; the segments that follow
  // come before the frame header, which the first row writes.
  jpeg_start_compress(cinfo, TRUE);
  if (!e.exif.empty()) {
    jpeg_write_marker(cinfo, JPEG_APP0 + 1,
                      reinterpret_cast<const JOCTET*>(e.exif.data()),
                      static_cast<unsigned>(e.exif.size()));
  }
  if (!e.icc_profile.empty()) {
    jpeg_write_icc_profile(
        cinfo, reinterpret_cast<const JOCTET*>(e.icc_profile.data()),
        static_cast<unsigned>(e.icc_profile.size()));
  }
  const bool alpha = frame.GetBitsPerPixel() == 32;
  while (cinfo->next_scanline < cinfo->image_height) {
    const unsigned char* in = frame.GetRow(cinfo->next_scanline);
    JSAMPROW rows[1];
    if (!alpha) {
      rows[0] = const_cast<unsigned char*>(in);
    } else {
      // Straight alpha over white: c * a + 255 * (1 - a).
      for (unsigned x = 0; x < frame.GetWidth(); ++x, in += 4) {
        const unsigned a = in[3];
        for (int c = 0; c < 3; ++c) {
          job->row[3 * x + c] = static_cast<unsigned char>(
              (in[c] * a + 255 * (255 - a) + 127) / 255);
        }
      }
      rows[0] = job->row;
    }
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// The reason `e` cannot be written, or empty when it can.
std::string CheckEncoding(const JpegEncoding& e) {
  if (e.quality < kMinJpegQuality || e.quality > kMaxJpegQuality) {
    return "JPEG quality " + std::to_string(e.quality) +
           " is not from 1 to 100";
  }
  unsigned blocks = 0;
  for (int c = 0; c < 3; ++c) {
    const unsigned h = e.sampling.h[c];
    const unsigned v = e.sampling.v[c];
    if (h < 1 || h > kMaxSamplingFactor || v < 1 || v > kMaxSamplingFactor) {
      return "JPEG sampling factors " + std::to_string(h) + "x" +
             std::to_string(v) + " are not from 1 to 4";
    }
    blocks += h * v;
  }
  if (blocks > kMaxBlocksInUnit) {
    return "JPEG sampling factors of " + std::to_string(blocks) +
           " blocks in all are more than 10";
  }
  if (e.density.unit > 2 || e.density.x > kMaxJfifDensity ||
      e.density.y > kMaxJfifDensity) {
    return "a density of " + std::to_string(e.density.x) + "x" +
           std::to_string(e.density.y) + " in unit " +
           std::to_string(e.density.unit) + " does not fit a JPEG header";
  }
  if (e.exif.size() > kMaxJpegSegmentData) {
    return "an EXIF block of " + std::to_string(e.exif.size()) +
           " bytes does not fit a JPEG segment";
  }
  if (e.icc_profile.size() > kMaxJpegIccProfile) {
    return "a colour profile of " + std::to_string(e.icc_profile.size()) +
           " bytes does not fit a JPEG file";
  }
  return std::string();
}

// A step of `basic` scaled by libjpeg's `scale` (percent) for a baseline
// file.
unsigned Scaled(unsigned basic, int scale) {
  const long step = (static_cast<long>(basic) * scale + 50) / 100;
  return step < 1 ? 1 : step > 255 ? 255 : static_cast<unsigned>(step);
}

uint64_t Distance(const JpegQuantTable& table, const JpegQuantTable& basic,
                  int scale) {
  uint64_t sum = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const long d = static_cast<long>(table[i]) - Scaled(basic[i], scale);
    sum += static_cast<uint64_t>(d < 0 ? -d : d);
  }
  return sum;
}

}  // namespace

bool EncodeJpeg(const Frame& frame, const JpegEncoding& encoding,
                std::string* out, std::string* error) {
  out->clear();
  if (frame.IsEmpty()) {
    internal::SetError(error, "cannot encode an empty picture");
    return false;
  }
  std::string reason = CheckEncoding(encoding);
  if (!reason.empty()) {
    internal::SetError(error, std::move(reason));
    return false;
  }
  std::vector<unsigned char> row;
  if (frame.GetBitsPerPixel() == 32) row.resize(size_t{frame.GetWidth()} * 3);

  jpeg_compress_struct cinfo{};
  JpegWriteErrors errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnWriteError;
  errors.pub.emit_message = IgnoreMessage;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const WriteJob job{&frame, &encoding, &buffer, &size, row.data()};
  const bool ok = WriteGuarded(&cinfo, &errors, &job);
  jpeg_destroy_compress(&cinfo);
  if (ok) {
    try {
      out->assign(reinterpret_cast<const char*>(buffer), size);
    } catch (...) {
      out->clear();
      std::free(buffer);
      internal::SetError(error, "out of memory");
      return false;
    }
  }
  std::free(buffer);
  if (!ok)
    internal::SetError(
        error, std::string("cannot encode the JPEG: ") + errors.message);
  return ok;
}

bool EncodeJpeg(const Frame& frame, int quality, double dpi, std::string* out,
                std::string* error) {
  if (!(dpi >= 0.0 && dpi <= kMaxJfifDensity)) {  // NaN too
    out->clear();
    internal::SetError(error, "a resolution of " + std::to_string(dpi) +
                                  " dpi does not fit a JPEG header");
    return false;
  }
  JpegEncoding encoding;
  encoding.quality = quality;
  const unsigned whole = static_cast<unsigned>(std::lround(dpi));
  if (whole > 0) encoding.density = {1, whole, whole};  // dots per inch
  return EncodeJpeg(frame, encoding, out, error);
}

int EstimateJpegQuality(const JpegQuantTable& luma,
                        const JpegQuantTable* chroma) {
  int best = kMaxJpegQuality;
  uint64_t best_distance = UINT64_MAX;
  // From the best down, so that of equally near qualities the higher wins.
  for (int q = kMaxJpegQuality; q >= kMinJpegQuality; --q) {
    const int scale = jpeg_quality_scaling(q);
    uint64_t distance = Distance(luma, kStandardLuma, scale);
    if (chroma != nullptr)
      distance += Distance(*chroma, kStandardChroma, scale);
    if (distance < best_distance) {
      best = q;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace kestimg
