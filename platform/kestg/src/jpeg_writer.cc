// JPEG writing through libjpeg(-turbo).
//
// As in reading (jpeg_codec.cc), libjpeg's error_exit longjmps back to the
// setjmp in WriteGuarded, whose frame and callees hold no object with a
// destructor; the output buffer libjpeg allocates is freed by EncodeJpeg.

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "image_codecs.h"
#include "kestimg/image.h"

namespace kestimg {
namespace {

// The largest resolution a JFIF header holds, in dots per inch.
constexpr double kMaxJfifDensity = 65535.0;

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

// Runs the whole compression of `frame` into libjpeg's memory destination.
// `row` holds one 24-bit row. Returns false with the reason in
// `errors->message` on a libjpeg error.
bool WriteGuarded(jpeg_compress_struct* cinfo, JpegWriteErrors* errors,
                  const Frame& frame, int quality, unsigned dpi,
                  unsigned char** buffer, unsigned long* size,
                  unsigned char* row) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = frame.GetWidth();
  cinfo->image_height = frame.GetHeight();
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->write_JFIF_header = TRUE;
  if (dpi > 0) {
    cinfo->density_unit = 1;  // dots per inch
    cinfo->X_density = static_cast<UINT16>(dpi);
    cinfo->Y_density = static_cast<UINT16>(dpi);
  }
  jpeg_start_compress(cinfo, TRUE);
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
          row[3 * x + c] = static_cast<unsigned char>(
              (in[c] * a + 255 * (255 - a) + 127) / 255);
        }
      }
      rows[0] = row;
    }
    jpeg_write_scanlines(cinfo, rows, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

bool EncodeJpeg(const Frame& frame, int quality, double dpi, std::string* out,
                std::string* error) {
  out->clear();
  if (frame.IsEmpty()) {
    internal::SetError(error, "cannot encode an empty picture");
    return false;
  }
  if (quality < kMinJpegQuality || quality > kMaxJpegQuality) {
    internal::SetError(error, "JPEG quality " + std::to_string(quality) +
                                  " is not from 1 to 100");
    return false;
  }
  if (!(dpi >= 0.0 && dpi <= kMaxJfifDensity)) {  // NaN too
    internal::SetError(error, "a resolution of " + std::to_string(dpi) +
                                  " dpi does not fit a JPEG header");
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
  const bool ok = WriteGuarded(&cinfo, &errors, frame, quality,
                               static_cast<unsigned>(std::lround(dpi)), &buffer,
                               &size, row.data());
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

}  // namespace kestimg
