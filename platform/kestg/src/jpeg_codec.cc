// JPEG reading through libjpeg(-turbo).
//
// libjpeg reports errors through error_exit, which must not return: ours
// longjmps back to the setjmp in RunGuarded. The step functions and the
// callbacks that run between that setjmp and a longjmp hold no object with
// a destructor; C++ objects live in DecodeJpeg, whose frame a longjmp never
// crosses.

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which messages exist.
#include <jerror.h>

#include "huge_pages.h"
#include "image_codecs.h"
#include "kestimg/image.h"

namespace kestimg {
namespace {

// A progressive file with more scans than this is refused: each scan
// revisits the whole picture, so a small file of many tiny scans would cost
// far more time than its size suggests.
constexpr int kMaxScans = 500;

// What libjpeg may allocate besides a picture's coefficient buffer: its
// structures and row buffers, which grow with the width only (at most
// kMaxDimension pixels: a few megabytes).
constexpr uint64_t kRowBufferMargin = uint64_t{32} << 20;

// libjpeg's error manager with the jump target and the reason. The public
// part comes first, so that the `err` pointer libjpeg hands back converts
// to the whole.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailWithMessage(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  errors->pub.format_message(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void OnJpegError(j_common_ptr cinfo) { FailWithMessage(cinfo); }

// Warnings (level -1) that mean the pixels would come out wrong (data that
// ends early or is damaged) fail the decode; libjpeg would go on and fill
// the rest of the picture with gray. Other warnings and trace messages are
// dropped.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
      FailWithMessage(cinfo);
    default:
      break;
  }
}

// Fails with a reason of our own.
[[noreturn]] void FailWithReason(j_common_ptr cinfo, const char* reason) {
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::snprintf(errors->message, sizeof(errors->message), "%s", reason);
  std::longjmp(errors->jump, 1);
}

void OnJpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number >
          kMaxScans) {
    FailWithReason(cinfo, "too many scans");
  }
}

// A libjpeg decompressor with its error and progress managers, destroyed
// when the holder goes. Created empty; Create (a guarded step) sets it up.
class JpegDecoder {
 public:
  JpegDecoder() {
    std::memset(&cinfo_, 0, sizeof(cinfo_));
    std::memset(&errors_, 0, sizeof(errors_));
    std::memset(&progress_, 0, sizeof(progress_));
    cinfo_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = OnJpegError;
    errors_.pub.emit_message = OnJpegMessage;
    progress_.progress_monitor = OnJpegProgress;
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
  // Safe in every state: jpeg_destroy frees nothing when creation did not
  // get as far as the memory manager.
  ~JpegDecoder() { jpeg_destroy_decompress(&cinfo_); }

  j_decompress_ptr cinfo() { return &cinfo_; }
  JpegErrorManager& errors() { return errors_; }
  jpeg_progress_mgr* progress() { return &progress_; }

 private:
  jpeg_decompress_struct cinfo_;
  JpegErrorManager errors_;
  jpeg_progress_mgr progress_;
};

// What the header step learns, and the input it reads.
struct JpegJob {
  // The input: bytes in memory, or a file when `file` is set.
  const unsigned char* data;
  size_t size;
  std::FILE* file;
  jpeg_progress_mgr* progress;
  // Set by ReadHeader.
  unsigned width;
  unsigned height;
  bool cmyk;        // output is 4-channel CMYK, converted to RGB here
  bool inverted;    // CMYK values are stored inverted (Adobe files)
  bool embeddable;  // gray, RGB or YCbCr data (EncodedJpeg::embeddable)
  // The size decoded, in eighths of each side (1 to 8); set by the caller.
  unsigned eighths;
  // The buffer of all the picture's coefficients that libjpeg allocates
  // for a picture of several scans (progressive, or components in separate
  // scans): two bytes a sample, often more than the pixels take.
  uint64_t coefficient_bytes;
  // Set by the caller before ReadPixels: where the rows go (3 bytes a
  // pixel, `stride` apart), and how many the decoder must give.
  unsigned char* pixels;
  size_t stride;
  unsigned out_width;
  unsigned out_height;
  unsigned char* cmyk_row;  // out_width * 4 bytes when cmyk
};

using GuardedStep = bool (*)(j_decompress_ptr cinfo, JpegJob* job);

// Runs `step` with libjpeg's errors caught. Returns the step's result, or
// false with the reason in errors.message. This frame has no locals, so the
// longjmp can clobber nothing here.
bool RunGuarded(JpegDecoder* decoder, GuardedStep step, JpegJob* job) {
  if (setjmp(decoder->errors().jump) != 0) return false;
  return step(decoder->cinfo(), job);
}

bool ReadHeader(j_decompress_ptr cinfo, JpegJob* job) {
  jpeg_create_decompress(cinfo);
  cinfo->progress = job->progress;
  if (job->file != nullptr) {
    jpeg_stdio_src(cinfo, job->file);
  } else {
    jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
  }
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    ERREXIT(cinfo, JERR_NO_IMAGE);
  }
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
      cinfo->out_color_space = JCS_RGB;
      job->cmyk = false;
      job->embeddable = true;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // libjpeg turns YCCK into CMYK; CMYK into RGB is done here.
      cinfo->out_color_space = JCS_CMYK;
      job->cmyk = true;
      job->inverted = cinfo->saw_Adobe_marker != 0;
      break;
    default:
      FailWithReason(reinterpret_cast<j_common_ptr>(cinfo),
                     "unsupported colour space (neither gray, RGB nor CMYK)");
  }
  job->width = cinfo->image_width;
  job->height = cinfo->image_height;
  cinfo->scale_num = job->eighths;
  cinfo->scale_denom = 8;
  // libjpeg buffers the whole picture when it comes in several scans; the
  // sizes of the components in blocks are known once the first scan's
  // header has been read, as it has here.
  job->coefficient_bytes = 0;
  if (cinfo->progressive_mode || cinfo->comps_in_scan < cinfo->num_components) {
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
      const jpeg_component_info& c = cinfo->comp_info[ci];
      const uint64_t columns =
          (uint64_t{c.width_in_blocks} + c.h_samp_factor - 1) /
          c.h_samp_factor * c.h_samp_factor;
      const uint64_t rows =
          (uint64_t{c.height_in_blocks} + c.v_samp_factor - 1) /
          c.v_samp_factor * c.v_samp_factor;
      job->coefficient_bytes += columns * rows * sizeof(JBLOCK);
    }
  }
  return true;
}

// RGB from CMYK, 8 bits each. Without ink a channel is 255; the ink of the
// colour and the black reduce it in proportion.
void CmykToRgb(const unsigned char* cmyk, unsigned char* rgb, unsigned width,
               bool inverted) {
  for (unsigned x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    // Amount of light left by each ink, 255 meaning no ink.
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int i = 0; i < 3; ++i) {
      const unsigned c = inverted ? cmyk[i] : 255u - cmyk[i];
      rgb[i] = static_cast<unsigned char>((c * k + 127) / 255);
    }
  }
}

bool ReadPixels(j_decompress_ptr cinfo, JpegJob* job) {
  const auto common = reinterpret_cast<j_common_ptr>(cinfo);
  if (!jpeg_start_decompress(cinfo))
    FailWithReason(common, "decoder stopped early");
  const int want_components = job->cmyk ? 4 : 3;
  if (cinfo->output_width != job->out_width ||
      cinfo->output_height != job->out_height ||
      cinfo->output_components != want_components) {
    FailWithReason(common, "unexpected output layout");
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    unsigned char* row =
        job->pixels + size_t{cinfo->output_scanline} * job->stride;
    JSAMPROW target = job->cmyk ? job->cmyk_row : row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1)
      FailWithReason(common, "decoder stopped early");
    if (job->cmyk) CmykToRgb(job->cmyk_row, row, job->out_width, job->inverted);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

namespace internal {

bool HasJpegSignature(const unsigned char* data, size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

unsigned ReducedSide(unsigned side, unsigned eighths) {
  return static_cast<unsigned>((uint64_t{side} * eighths + 7) / 8);
}

}  // namespace internal

namespace {

using internal::ReducedSide;
using internal::SetError;
using internal::Source;
using internal::WorkingMemory;

// One decode: the header read from `source` at `eighths`/8 of each side,
// then, by Decode, the pixels.
class JpegRun {
 public:
  JpegRun(const Source& source, unsigned eighths) {
    job_.data = source.data;
    job_.size = source.size;
    job_.file = source.file;
    job_.progress = decoder_.progress();
    job_.eighths = eighths;
  }

  [[nodiscard]] bool ReadHeader(std::string* error) {
    if (RunGuarded(&decoder_, kestimg::ReadHeader, &job_)) return true;
    SetError(error, std::string("JPEG: ") + decoder_.errors().message);
    return false;
  }
  const JpegJob& job() const { return job_; }
  unsigned out_width() const { return ReducedSide(job_.width, job_.eighths); }
  unsigned out_height() const { return ReducedSide(job_.height, job_.eighths); }

  // Decodes into `pixels` (out_width x out_height, 3 bytes a pixel). The
  // memory libjpeg needs for a picture of several scans counts against
  // `limits` while it runs.
  [[nodiscard]] bool Decode(unsigned char* pixels, const DecodeLimits& limits,
                            std::string* error) {
    // libjpeg may take no more for its whole-picture buffers than was
    // counted (beyond a margin for its row buffers): it fails instead.
    WorkingMemory working;
    if (!working.Reserve("JPEG", job_.coefficient_bytes, limits, error))
      return false;
    decoder_.cinfo()->mem->max_memory_to_use =
        static_cast<long>(std::min<uint64_t>(
            job_.coefficient_bytes + kRowBufferMargin, uint64_t{LONG_MAX}));
    std::vector<unsigned char> cmyk_row;
    if (job_.cmyk) cmyk_row.resize(size_t{out_width()} * 4);
    job_.pixels = pixels;
    job_.stride = size_t{out_width()} * 3;
    job_.out_width = out_width();
    job_.out_height = out_height();
    job_.cmyk_row = cmyk_row.data();
    if (RunGuarded(&decoder_, ReadPixels, &job_)) return true;
    SetError(error, std::string("JPEG: ") + decoder_.errors().message);
    return false;
  }

 private:
  JpegDecoder decoder_;
  JpegJob job_{};
};

Source MemorySource(const EncodedJpeg& jpeg) {
  Source source;
  source.data = jpeg.bytes.data();
  source.size = jpeg.bytes.size();
  source.head = source.data;
  source.head_size = source.size;
  return source;
}

// The whole input, when it is no larger than `max_bytes`; else null.
std::shared_ptr<EncodedJpeg> ReadWhole(const Source& source,
                                       uint64_t max_bytes) {
  auto jpeg = std::make_shared<EncodedJpeg>();
  if (source.file == nullptr) {
    if (source.size > max_bytes) return nullptr;
    jpeg->bytes.assign(source.data, source.data + source.size);
    return jpeg;
  }
  struct stat info;
  if (::fstat(fileno(source.file), &info) != 0 || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > max_bytes ||
      std::fseek(source.file, 0, SEEK_SET) != 0) {
    return nullptr;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  jpeg->bytes.reserve(size);
  kestg_internal::AdviseHugePages(jpeg->bytes.data(), size);
  jpeg->bytes.resize(size);
  if (std::fread(jpeg->bytes.data(), 1, jpeg->bytes.size(), source.file) !=
      jpeg->bytes.size()) {
    return nullptr;
  }
  return jpeg;
}

}  // namespace

namespace internal {

bool DecodeJpegPixels(const EncodedJpeg& jpeg, unsigned eighths,
                      unsigned char* pixels, unsigned width, unsigned height,
                      std::string* error) {
  JpegRun run(MemorySource(jpeg), eighths);
  if (!run.ReadHeader(error)) return false;
  if (run.out_width() != width || run.out_height() != height) {
    SetError(error, "JPEG: the picture is not the size it was");
    return false;
  }
  return run.Decode(pixels, DecodeLimits(), error);
}

kcore::SmartPtr<Image> DecodeJpeg(const Source& source,
                                  const DecodeLimits& limits,
                                  std::string* error) {
  unsigned width = 0;
  unsigned height = 0;
  bool embeddable = false;
  {
    JpegRun header(source, 8);
    if (!header.ReadHeader(error)) return nullptr;
    width = header.job().width;
    height = header.job().height;
    embeddable = header.job().embeddable;
  }
  if (!CheckPictureSize("JPEG", width, height, limits, error)) return nullptr;
  const uint64_t pixel_bytes = uint64_t{width} * height * 3;
  // The file is kept with the frame unless it is larger than the pixels
  // (which no real picture is); it is then read from memory.
  std::shared_ptr<EncodedJpeg> jpeg = ReadWhole(source, pixel_bytes);
  if (jpeg) jpeg->embeddable = embeddable;
  const Source input = jpeg ? MemorySource(*jpeg) : source;
  if (!jpeg && source.file != nullptr &&
      std::fseek(source.file, 0, SEEK_SET) != 0) {
    SetError(error, "JPEG: cannot read the file again");
    return nullptr;
  }

  kcore::SmartPtr<Image> image(new Image());
  kcore::SmartPtr<Frame> frame = image->AddFrame();
  if (jpeg && uint64_t{width} * height >= kDeferredJpegPixels) {
    // Checked whole now, at 1/8 of each side; the full pixels wait until
    // they are asked for.
    JpegRun run(input, 1);
    if (!run.ReadHeader(error)) return nullptr;
    kcore::SmartPtr<Frame> reduced(new Frame());
    if (!AllocPixels("JPEG", *reduced, run.out_width(), run.out_height(), 24,
                     limits, error) ||
        !run.Decode(reduced->GetRow(0), limits, error)) {
      return nullptr;
    }
    if (!frame->DeferJpeg(jpeg, width, height, reduced, 1,
                          limits.max_decoded_bytes_total)) {
      // Only the limit can refuse it here (the size was checked), and
      // allocating the pixels fails on it too: its reason is this one's.
      static_cast<void>(
          AllocPixels("JPEG", *frame, width, height, 24, limits, error));
      return nullptr;
    }
    return image;
  }
  JpegRun run(input, 8);
  if (!run.ReadHeader(error)) return nullptr;
  if (!AllocPixels("JPEG", *frame, width, height, 24, limits, error) ||
      !run.Decode(frame->GetRow(0), limits, error)) {
    return nullptr;
  }
  frame->SetEncodedJpeg(std::move(jpeg));
  return image;
}

}  // namespace internal
}  // namespace kestimg
