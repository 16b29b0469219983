// PNG reading and writing through libpng.
//
// libpng reports errors by calling our error function, which must not
// return: it longjmps back to the setjmp in RunGuarded. Everything that runs
// between that setjmp and a longjmp (the step functions and the libpng
// callbacks) is plain C-like code with no object that has a destructor, so
// skipping their frames loses nothing. C++ objects (the frame, the row
// table, the handle wrappers) live in the callers of RunGuarded, whose
// frames a longjmp never crosses.

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "image_codecs.h"
#include "kestimg/image.h"

namespace kestimg {
namespace {

// ---------------------------------------------------------------------------
// Error handling shared by reading and writing

// What libpng's callbacks see (through the error, read and write pointers).
// Only trivially destructible members: a longjmp may leave it at any point.
struct PngContext {
  std::jmp_buf jump;
  char message[256];
  // Reading: the bytes and how far libpng has read, or the file read.
  const unsigned char* data;
  size_t size;
  size_t position;
  std::FILE* in;
  // Writing: exactly one of these is set.
  std::FILE* file;
  std::string* out;
  int saved_errno;
};

void InitContext(PngContext* context) {
  std::memset(context, 0, sizeof(*context));
}

[[noreturn]] void Fail(PngContext* context, const char* message) {
  std::snprintf(context->message, sizeof(context->message), "%s", message);
  std::longjmp(context->jump, 1);
}

void OnPngError(png_structp png, png_const_charp message) {
  Fail(static_cast<PngContext*>(png_get_error_ptr(png)), message);
}

void OnPngWarning(png_structp, png_const_charp) {}  // Warnings change nothing.

// One stretch of libpng calls, run under RunGuarded.
using GuardedStep = bool (*)(png_structp png, png_infop info, void* arg);

// Runs `step` with libpng's errors caught. Returns the step's result, or
// false when libpng failed (the reason is then in context->message). This
// frame has no locals, so the longjmp can clobber nothing here; compilers
// never inline a function that calls setjmp.
bool RunGuarded(PngContext* context, GuardedStep step, png_structp png,
                png_infop info, void* arg) {
  if (setjmp(context->jump) != 0) return false;
  return step(png, info, arg);
}

// ---------------------------------------------------------------------------
// Reading

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > context->size - context->position)
    Fail(context, "data is truncated");
  std::memcpy(out, context->data + context->position, length);
  context->position += length;
}

void ReadFromFile(png_structp png, png_bytep out, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (std::fread(out, 1, length, context->in) != length) {
    Fail(context, std::ferror(context->in) ? "cannot read the file"
                                           : "data is truncated");
  }
}

// A libpng read struct and its info struct, destroyed together.
class PngReader {
 public:
  explicit PngReader(PngContext* context)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, context, OnPngError,
                                    OnPngWarning)),
        info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader() {
    if (png_ != nullptr)
      png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr,
                              nullptr);
  }
  bool IsValid() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

// The picture as the transformations of ReadHeader deliver it.
struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
  unsigned channels;  // 3 (RGB) or 4 (RGBA), 8 bits each
};

// Reads the chunks up to the pixel data and sets up the transformations to
// 8-bit RGB or RGBA.
bool ReadHeader(png_structp png, png_infop info, void* arg) {
  auto* header = static_cast<PngHeader*>(arg);
  // libpng itself refuses a larger IHDR, before it reads anything else.
  png_set_user_limits(png, kMaxDimension, kMaxDimension);
  png_read_info(png, info);

  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (bit_depth == 16) png_set_scale_16(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->channels = png_get_channels(png, info);
  if (png_get_bit_depth(png, info) != 8 ||
      (header->channels != 3 && header->channels != 4) ||
      png_get_rowbytes(png, info) != size_t{header->width} * header->channels) {
    png_error(png, "unexpected pixel layout after conversion");
  }
  return true;
}

// Reads every pass of the pixels into the rows given and checks the rest
// of the file up to IEND.
bool ReadPixels(png_structp png, png_infop, void* arg) {
  png_read_image(png, static_cast<png_bytepp>(arg));
  png_read_end(png, nullptr);
  return true;
}

uint32_t ReadBigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
         p[3];
}

}  // namespace

namespace internal {

bool HasPngSignature(const unsigned char* data, size_t size) {
  return size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

kcore::SmartPtr<Image> DecodePng(const Source& source,
                                 const DecodeLimits& limits,
                                 std::string* error) {
  // IHDR is always the first chunk. Its size is checked here, before
  // libpng reads on to the chunks that follow; libpng checks the rest.
  const unsigned char* head = source.head;
  if (source.head_size >= 24 && std::memcmp(head + 12, "IHDR", 4) == 0 &&
      !CheckPictureSize("PNG", ReadBigEndian32(head + 16),
                        ReadBigEndian32(head + 20), limits, error)) {
    return nullptr;
  }
  PngContext context;
  InitContext(&context);
  context.data = source.data;
  context.size = source.size;
  context.in = source.file;
  PngReader reader(&context);
  if (!reader.IsValid()) {
    SetError(error, "PNG: cannot set up the decoder");
    return nullptr;
  }
  png_set_read_fn(reader.png(), &context,
                  source.file != nullptr ? ReadFromFile : ReadFromMemory);

  PngHeader header{};
  if (!RunGuarded(&context, ReadHeader, reader.png(), reader.info(), &header)) {
    SetError(error, std::string("PNG: ") + context.message);
    return nullptr;
  }
  if (!CheckPictureSize("PNG", header.width, header.height, limits, error))
    return nullptr;

  kcore::SmartPtr<Image> image(new Image());
  kcore::SmartPtr<Frame> frame = image->AddFrame();
  if (!AllocPixels("PNG", *frame, header.width, header.height,
                   header.channels * 8, limits, error)) {
    return nullptr;
  }
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = frame->GetRow(y);
  if (!RunGuarded(&context, ReadPixels, reader.png(), reader.info(),
                  rows.data())) {
    SetError(error, std::string("PNG: ") + context.message);
    return nullptr;
  }
  return image;
}

}  // namespace internal

// ---------------------------------------------------------------------------
// Writing

namespace {

void WriteOut(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (context->file != nullptr) {
    if (std::fwrite(data, 1, length, context->file) != length) {
      context->saved_errno = errno;
      Fail(context, "cannot write the file");
    }
    return;
  }
  bool appended = true;
  try {
    context->out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  // Fail only outside the handler: a longjmp must not leave a catch block.
  if (!appended) Fail(context, "out of memory");
}

void FlushOut(png_structp) {}  // The file is flushed when it is closed.

// A libpng write struct and its info struct, destroyed together.
class PngWriter {
 public:
  explicit PngWriter(PngContext* context)
      : png_(png_create_write_struct(PNG_LIBPNG_VER_STRING, context, OnPngError,
                                     OnPngWarning)),
        info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  ~PngWriter() {
    if (png_ != nullptr)
      png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  }
  bool IsValid() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

struct WriteJob {
  const PngRowSource* rows;
  int level;
  unsigned char* scratch;  // room for one row
};

// A frame's rows as they are.
class FrameRows : public PngRowSource {
 public:
  explicit FrameRows(const Frame& frame) : frame_(frame) {}
  unsigned GetWidth() const override { return frame_.GetWidth(); }
  unsigned GetHeight() const override { return frame_.GetHeight(); }
  bool HasAlpha() const override { return frame_.GetBitsPerPixel() == 32; }
  const uint8_t* GetRow(unsigned y, uint8_t* /*scratch*/) const override {
    return frame_.GetRow(y);
  }

 private:
  const Frame& frame_;
};

// Row filters by level. Level 0 stores the rows as they are. Levels 1 to 3
// use the one-pass Sub filter alone: a subtraction per byte, which turns
// the flat areas and gradients of rendered views into runs that zlib packs
// cheaply. From level 4 libpng tries every filter on each row and keeps the
// best, which costs several times as much for a little less size.
bool WriteFrame(png_structp png, png_infop info, void* arg) {
  const auto* job = static_cast<const WriteJob*>(arg);
  const PngRowSource& rows = *job->rows;
  png_set_IHDR(png, info, rows.GetWidth(), rows.GetHeight(), 8,
               rows.HasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, job->level);
  if (job->level == 0) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  } else if (job->level <= 3) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  } else {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  }
  png_write_info(png, info);
  for (unsigned y = 0; y < rows.GetHeight(); ++y) {
    // libpng takes a non-const row but only reads it.
    png_write_row(png, const_cast<png_bytep>(rows.GetRow(y, job->scratch)));
  }
  png_write_end(png, info);
  return true;
}

// True when `rows` and `level` can be written; otherwise the reason.
[[nodiscard]] bool CheckWriteArguments(const PngRowSource& rows, int level,
                                       std::string* reason) {
  if (rows.GetWidth() == 0 || rows.GetHeight() == 0) {
    *reason = "PNG: the frame has no pixels";
    return false;
  }
  if (level < 0 || level > 9) {
    *reason = "PNG: compression level " + std::to_string(level) +
              " is not between 0 and 9";
    return false;
  }
  return true;
}

// Writes `rows` through `context` (its file or its string). False with a
// one-line reason in `reason`.
[[nodiscard]] bool WriteWithContext(PngContext* context,
                                    const PngRowSource& rows, int level,
                                    std::string* reason) {
  std::unique_ptr<unsigned char[]> scratch(
      new (std::nothrow) unsigned char[size_t{rows.GetWidth()} * 4]);
  PngWriter writer(context);
  if (!scratch || !writer.IsValid()) {
    *reason = "PNG: cannot set up the encoder";
    return false;
  }
  png_set_write_fn(writer.png(), context, WriteOut, FlushOut);
  WriteJob job{&rows, level, scratch.get()};
  if (!RunGuarded(context, WriteFrame, writer.png(), writer.info(), &job)) {
    *reason = std::string("PNG: ") + context->message;
    if (context->saved_errno != 0) {
      *reason += ": " + std::generic_category().message(context->saved_errno);
    }
    return false;
  }
  return true;
}

// A stdio file open for writing, closed when the holder goes.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path)
      : file_(std::fopen(path.c_str(), "wbe")) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::FILE* Get() const { return file_; }
  // Closes the file; false when buffered data could not be written.
  bool Close() {
    std::FILE* file = file_;
    file_ = nullptr;
    return std::fclose(file) == 0;
  }

 private:
  std::FILE* file_;
};

// A frame that can be written: not empty, of 24 or 32 bits.
bool IsWritable(const Frame& frame) {
  return !frame.IsEmpty() &&
         (frame.GetBitsPerPixel() == 24 || frame.GetBitsPerPixel() == 32);
}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame,
              int compression_level, std::string* error) {
  if (!IsWritable(frame)) {
    internal::SetError(error, path + ": PNG: the frame has no pixels");
    return false;
  }
  return WritePng(path, FrameRows(frame), compression_level, error);
}

bool EncodePng(const Frame& frame, int compression_level, std::string* out,
               std::string* error) {
  if (!IsWritable(frame)) {
    out->clear();
    internal::SetError(error, "PNG: the frame has no pixels");
    return false;
  }
  return EncodePng(FrameRows(frame), compression_level, out, error);
}

bool WritePng(const std::string& path, const PngRowSource& rows,
              int compression_level, std::string* error) {
  std::string reason;
  if (!CheckWriteArguments(rows, compression_level, &reason)) {
    internal::SetError(error, path + ": " + reason);
    return false;
  }
  OutputFile file(path);
  if (file.Get() == nullptr) {
    internal::SetError(error,
                       path + ": " + std::generic_category().message(errno));
    return false;
  }
  struct stat info;
  const bool regular =
      fstat(fileno(file.Get()), &info) == 0 && S_ISREG(info.st_mode);
  PngContext context;
  InitContext(&context);
  context.file = file.Get();
  bool written = WriteWithContext(&context, rows, compression_level, &reason);
  if (written && !file.Close()) {
    reason =
        "PNG: cannot write the file: " + std::generic_category().message(errno);
    written = false;
  }
  if (!written) {
    // Leave no partial picture behind; what is not a regular file (a
    // device, say) is never removed.
    if (file.Get() != nullptr) file.Close();
    if (regular) std::remove(path.c_str());
    internal::SetError(error, path + ": " + reason);
  }
  return written;
}

bool EncodePng(const PngRowSource& rows, int compression_level,
               std::string* out, std::string* error) {
  out->clear();
  std::string reason;
  PngContext context;
  InitContext(&context);
  context.out = out;
  if (!CheckWriteArguments(rows, compression_level, &reason) ||
      !WriteWithContext(&context, rows, compression_level, &reason)) {
    out->clear();
    internal::SetError(error, std::move(reason));
    return false;
  }
  return true;
}

}  // namespace kestimg
