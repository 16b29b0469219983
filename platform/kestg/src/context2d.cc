#include "kestcontext/context2d.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "context2d_impl.h"
#include "kcore/file_system.h"
#include "kestfont/trivial_text_layout.h"
#include "kestimg/image.h"
#include "text_engine.h"

namespace kestcontext {
namespace {

using kestg_internal::Cairo;
using kestg_internal::CairoPattern;
using kestg_internal::CairoSurface;

bool ResolutionOk(float dpi) {
  return std::isfinite(dpi) && dpi >= Context2D::kMinResolution &&
         dpi <= Context2D::kMaxResolution;
}

cairo_status_t AppendToBuffer(void* closure, const unsigned char* data,
                              unsigned int length) {
  auto* buffer = static_cast<std::string*>(closure);
  try {
    buffer->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

// A raster surface of `format`, zero-filled (transparent). One of 2 MiB or
// more (a page, a photo) is memory of its own mapping, in huge pages where
// the system gives them for the asking: with ordinary 4 KiB pages its first
// fill costs a fault for each (2,000 for a screen page, 8,500 for an A4
// page at 300 dpi), which is a large part of a render's time; huge pages
// fault 512 times less often. Smaller ones are cairo's own.
constexpr size_t kHugePage = size_t{2} << 20;

struct MappedPixels {
  void* data;
  size_t size;
};

void ReleaseMappedPixels(void* user) {
  auto* pixels = static_cast<MappedPixels*>(user);
  ::munmap(pixels->data, pixels->size);
  delete pixels;
}

cairo_surface_t* CreateRasterSurface(cairo_format_t format, int width,
                                     int height) {
  const int stride = cairo_format_stride_for_width(format, width);
  if (stride <= 0 || height <= 0) {
    return cairo_image_surface_create(format, width, height);  // its error
  }
  const size_t bytes =
      static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (bytes < kHugePage)
    return cairo_image_surface_create(format, width, height);
  const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  ::madvise(data, size, MADV_HUGEPAGE);  // a hint: refused, pages stay small
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(data), format, width, height, stride);
  static cairo_user_data_key_t key;
  auto* pixels = new MappedPixels{data, size};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &key, pixels, ReleaseMappedPixels) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    ReleaseMappedPixels(pixels);
    return nullptr;
  }
  return surface;
}

uint8_t Scale(uint8_t c, float f) {
  const float v = c * f + 0.5f;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// The frame as a cairo surface: RGB for a 24-bit frame, premultiplied ARGB
// for a 32-bit one, each colour channel multiplied by the tint's. A frame
// wider or taller than the engine's surfaces (kMaxImageSide) is reduced to
// fit by picking pixels; `width` and `height` receive the surface's size.
// Null when memory runs out.
CairoSurface MakeImageSurface(const kestimg::Frame& frame,
                              const kgeom::Color& tint, unsigned& width,
                              unsigned& height) {
  const unsigned fw = frame.GetWidth();
  const unsigned fh = frame.GetHeight();
  const unsigned w = std::min(fw, Context2D::kMaxImageSide);
  const unsigned h = std::min(fh, Context2D::kMaxImageSide);
  width = w;
  height = h;
  const bool has_alpha = frame.GetBitsPerPixel() == 32;
  const unsigned bytes = has_alpha ? 4 : 3;
  CairoSurface s(
      CreateRasterSurface(has_alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                          static_cast<int>(w), static_cast<int>(h)));
  if (s == nullptr || cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  auto clamp01 = [](float f) {
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
  };  // NaN: 0
  const float tr = clamp01(tint.GetRed());
  const float tg = clamp01(tint.GetGreen());
  const float tb = clamp01(tint.GetBlue());
  const bool plain = tr == 1.0f && tg == 1.0f && tb == 1.0f;
  unsigned char* out = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  if (!has_alpha && plain && w == fw && h == fh) {
    // The common case (a photo drawn as it is), in a loop the compiler can
    // keep simple: every pixel opaque, its colour as it is.
    for (unsigned y = 0; y < h; ++y) {
      const unsigned char* in = frame.GetRow(y);
      auto* row =
          reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
      for (unsigned x = 0; x < w; ++x, in += 3) {
        row[x] = 0xFF000000u | (uint32_t{in[0]} << 16) |
                 (uint32_t{in[1]} << 8) | in[2];
      }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
  }
  for (unsigned y = 0; y < h; ++y) {
    const unsigned src_y =
        h == fh ? y : static_cast<unsigned>(uint64_t{y} * fh / h);
    const unsigned char* in_row = frame.GetRow(src_y);
    auto* row =
        reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
    for (unsigned x = 0; x < w; ++x) {
      const unsigned src_x =
          w == fw ? x : static_cast<unsigned>(uint64_t{x} * fw / w);
      const unsigned char* in = in_row + size_t{src_x} * bytes;
      uint8_t r = in[0], g = in[1], b = in[2];
      const uint8_t a = has_alpha ? in[3] : 255;
      if (!plain) {
        r = Scale(r, tr);
        g = Scale(g, tg);
        b = Scale(b, tb);
      }
      if (a != 255) {  // cairo keeps colours premultiplied by alpha
        r = static_cast<uint8_t>((r * a + 127) / 255);
        g = static_cast<uint8_t>((g * a + 127) / 255);
        b = static_cast<uint8_t>((b * a + 127) / 255);
      }
      row[x] =
          (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// What a raster draw made of a frame, kept with it (Frame::SetDrawingCache)
// so that the next draw of the same frame with the same tint converts no
// pixel.
struct SurfaceCache {
  kgeom::Color tint;
  CairoSurface surface;
  unsigned width = 0;
  unsigned height = 0;
};

// MakeImageSurface, through the frame's cache.
CairoSurface CachedImageSurface(const kestimg::Frame& frame,
                                const kgeom::Color& tint, unsigned& width,
                                unsigned& height) {
  const std::shared_ptr<SurfaceCache> cached =
      std::static_pointer_cast<SurfaceCache>(frame.GetDrawingCache());
  if (cached && cached->tint == tint) {
    width = cached->width;
    height = cached->height;
    return CairoSurface(cairo_surface_reference(cached->surface.get()));
  }
  CairoSurface surface = MakeImageSurface(frame, tint, width, height);
  if (surface == nullptr) return nullptr;
  auto cache = std::make_shared<SurfaceCache>();
  cache->tint = tint;
  cache->surface.reset(cairo_surface_reference(surface.get()));
  cache->width = width;
  cache->height = height;
  // Kept when it fits in what decoded pictures may take; else it serves
  // this draw only.
  const uint64_t bytes = uint64_t{static_cast<unsigned>(
                             cairo_image_surface_get_stride(surface.get()))} *
                         height;
  frame.SetDrawingCache(std::move(cache), bytes);
  return surface;
}

// `frame` (of the picture in `jpeg`, at any size) as a surface that a
// document holds as the JPEG file itself (cairo's mime data): the document
// draws the file's picture into the surface's extent. Cairo copies a
// surface painted into a document at once, so the surface is the smallest
// decode at hand; its pixels are only what a document that could not hold
// the file would show. Null when memory runs out.
CairoSurface JpegSurface(std::shared_ptr<const kestimg::EncodedJpeg> jpeg,
                         const kestimg::Frame& frame, unsigned& width,
                         unsigned& height) {
  CairoSurface surface =
      MakeImageSurface(frame, kgeom::Color(1, 1, 1, 1), width, height);
  if (surface == nullptr) return nullptr;
  // The same file drawn twice is held once: the id names the bytes.
  const std::string id =
      "kestimg-jpeg-" + std::to_string(reinterpret_cast<uintptr_t>(jpeg.get()));
  auto* unique_id = new std::string(id);
  if (cairo_surface_set_mime_data(
          surface.get(), CAIRO_MIME_TYPE_UNIQUE_ID,
          reinterpret_cast<const unsigned char*>(unique_id->data()),
          unique_id->size(),
          [](void* p) { delete static_cast<std::string*>(p); },
          unique_id) != CAIRO_STATUS_SUCCESS) {
    delete unique_id;
    return nullptr;
  }
  const unsigned char* data = jpeg->bytes.data();
  const size_t size = jpeg->bytes.size();
  auto* holder =
      new std::shared_ptr<const kestimg::EncodedJpeg>(std::move(jpeg));
  if (cairo_surface_set_mime_data(
          surface.get(), CAIRO_MIME_TYPE_JPEG, data, size,
          [](void* p) {
            delete static_cast<std::shared_ptr<const kestimg::EncodedJpeg>*>(p);
          },
          holder) != CAIRO_STATUS_SUCCESS) {
    delete holder;
    return nullptr;
  }
  return surface;
}

// Cairo keeps premultiplied alpha in native-endian 32-bit words; PNG wants
// straight R, G, B, A bytes.
void UnpremultiplyRow(const uint32_t* in, unsigned width, unsigned char* out) {
  for (unsigned x = 0; x < width; ++x, out += 4) {
    const uint32_t p = in[x];
    const uint32_t a = p >> 24;
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 255) {
      if (a == 0) {
        r = g = b = 0;
      } else {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
    }
    out[0] = static_cast<unsigned char>(r);
    out[1] = static_cast<unsigned char>(g);
    out[2] = static_cast<unsigned char>(b);
    out[3] = static_cast<unsigned char>(a);
  }
}

// True when every pixel of the ARGB32 surface data is opaque.
bool IsOpaque(const unsigned char* data, int stride, unsigned width,
              unsigned height) {
  for (unsigned y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(
        data + static_cast<size_t>(y) * stride);
    uint32_t all = 0xFFFFFFFFu;
    for (unsigned x = 0; x < width; ++x) all &= row[x];
    if ((all >> 24) != 0xFF) return false;
  }
  return true;
}

// A raster page's pixels as PNG rows, converted one row at a time: R, G, B
// when every pixel is opaque (cairo's words then hold them as they are),
// else R, G, B, A with straight alpha.
class SurfaceRows : public kestimg::PngRowSource {
 public:
  // The surface must have been flushed, and must outlive this. With
  // `known_opaque`, every pixel is known to be opaque without a look.
  SurfaceRows(cairo_surface_t* surface, unsigned width, unsigned height,
              bool known_opaque)
      : data_(cairo_image_surface_get_data(surface)),
        stride_(cairo_image_surface_get_stride(surface)),
        width_(width),
        height_(height),
        alpha_(!known_opaque && !IsOpaque(data_, stride_, width, height)) {}

  unsigned GetWidth() const override { return width_; }
  unsigned GetHeight() const override { return height_; }
  bool HasAlpha() const override { return alpha_; }
  const uint8_t* GetRow(unsigned y, uint8_t* scratch) const override {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(
        data_ + static_cast<size_t>(y) * stride_);
    if (alpha_) {
      UnpremultiplyRow(in, width_, scratch);
      return scratch;
    }
    uint8_t* out = scratch;
    for (unsigned x = 0; x < width_; ++x, out += 3) {
      const uint32_t p = in[x];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
    }
    return scratch;
  }

 private:
  const unsigned char* const data_;
  const int stride_;
  const unsigned width_;
  const unsigned height_;
  const bool alpha_;
};

// Image scales beyond this factor, up or down, are sampled by SampleVisible.
constexpr double kMaxEngineScale = 4096.0;
// The largest side of a sampled image; larger visible parts are sampled
// every few pixels and scaled up by the engine (a small, exact factor).
constexpr double kMaxSampledSide = 4096.0;

struct Sampled {
  CairoSurface surface;
  double step_x = 1.0;
  double step_y = 1.0;
};

// The premultiplied ARGB of (x, y) of `image`, coordinates clamped to the
// image (its edges continue outwards).
inline uint32_t PixelAt(const unsigned char* data, int stride, bool opaque,
                        unsigned w, unsigned h, long x, long y) {
  x = std::clamp<long>(x, 0, static_cast<long>(w) - 1);
  y = std::clamp<long>(y, 0, static_cast<long>(h) - 1);
  uint32_t p;
  std::memcpy(
      &p, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4,
      4);
  return opaque ? (p | 0xFF000000u) : p;
}

// The part of `image` (w x h, drawn into a rectangle from (x0, y0) at sx by
// sy device pixels per image pixel) that covers the device pixels from
// (ix0, iy0), `vw` x `vh` of them, sampled at their centres in double
// precision: the nearest image pixel, or bilinear between the four nearest
// with `smooth`. At most kMaxSampledSide samples per side.
Sampled SampleVisible(cairo_surface_t* image, unsigned w, unsigned h, double x0,
                      double y0, double sx, double sy, double ix0, double iy0,
                      double vw, double vh, bool smooth) {
  Sampled out;
  out.step_x = std::max(1.0, std::ceil(vw / kMaxSampledSide));
  out.step_y = std::max(1.0, std::ceil(vh / kMaxSampledSide));
  const int ow = static_cast<int>(std::ceil(vw / out.step_x));
  const int oh = static_cast<int>(std::ceil(vh / out.step_y));
  if (ow <= 0 || oh <= 0) return out;
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return out;
  cairo_surface_flush(image);
  const unsigned char* in = cairo_image_surface_get_data(image);
  const int in_stride = cairo_image_surface_get_stride(image);
  const bool opaque =
      cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24;
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int oy = 0; oy < oh; ++oy) {
    const double v =
        (iy0 + (oy + 0.5) * out.step_y - y0) / sy;  // image coordinate
    auto* row =
        reinterpret_cast<uint32_t*>(data + static_cast<size_t>(oy) * stride);
    for (int ox = 0; ox < ow; ++ox) {
      const double u = (ix0 + (ox + 0.5) * out.step_x - x0) / sx;
      if (!smooth) {
        row[ox] = PixelAt(in, in_stride, opaque, w, h,
                          static_cast<long>(std::floor(u)),
                          static_cast<long>(std::floor(v)));
        continue;
      }
      const double fu = u - 0.5, fv = v - 0.5;  // between pixel centres
      const long xa = static_cast<long>(std::floor(fu)),
                 ya = static_cast<long>(std::floor(fv));
      const double tx = fu - xa, ty = fv - ya;
      const uint32_t p[4] = {
          PixelAt(in, in_stride, opaque, w, h, xa, ya),
          PixelAt(in, in_stride, opaque, w, h, xa + 1, ya),
          PixelAt(in, in_stride, opaque, w, h, xa, ya + 1),
          PixelAt(in, in_stride, opaque, w, h, xa + 1, ya + 1)};
      const double wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty,
                            tx * ty};
      uint32_t result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        double c = 0;
        for (int k = 0; k < 4; ++k) c += wt[k] * ((p[k] >> shift) & 0xFF);
        result |= static_cast<uint32_t>(std::min(255.0, c + 0.5)) << shift;
      }
      row[ox] = result;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  out.surface = std::move(surface);
  return out;
}

}  // namespace

Context2D::Context2D(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Context2D::~Context2D() {
  // A document its owner did not finish is finished here, where no one is
  // left to be told that it failed.
  if (impl_->kind == Kind::kPdf || impl_->kind == Kind::kSvg) {
    static_cast<void>(Finish());
  }
  // Releasing the surface may release fonts that texts were drawn with.
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  impl_.reset();
}

std::unique_ptr<Context2D> Context2D::CreateImage(unsigned width,
                                                  unsigned height, float dpi) {
  if (width == 0 || height == 0 || width > kMaxImageSide ||
      height > kMaxImageSide ||
      uint64_t{width} * height > kestimg::kMaxPixels || !ResolutionOk(dpi)) {
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->kind = Kind::kImage;
  impl->width = width;
  impl->height = height;
  impl->dpi = dpi;
  impl->surface.reset(CreateRasterSurface(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  if (impl->surface == nullptr ||
      cairo_surface_status(impl->surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  impl->cr.reset(cairo_create(impl->surface.get()));
  if (cairo_status(impl->cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return std::unique_ptr<Context2D>(new Context2D(std::move(impl)));
}

static std::unique_ptr<Context2D::Impl> MakeVectorImpl(
    Context2D::Kind kind, const std::string& path, bool in_memory,
    unsigned width, unsigned height, float dpi) {
  if (path.empty() != in_memory || width == 0 || height == 0 ||
      width > Context2D::kMaxVectorSide || height > Context2D::kMaxVectorSide ||
      !ResolutionOk(dpi)) {
    return nullptr;
  }
  auto impl = std::make_unique<Context2D::Impl>();
  impl->kind = kind;
  impl->width = width;
  impl->height = height;
  impl->dpi = dpi;
  impl->path = path;
  impl->in_memory = in_memory;
  const double scale = 72.0 / dpi;
  const double w_pt = width * scale;
  const double h_pt = height * scale;
  if (kind == Context2D::Kind::kPdf) {
    impl->surface.reset(cairo_pdf_surface_create_for_stream(
        AppendToBuffer, &impl->output, w_pt, h_pt));
  } else {
    impl->surface.reset(cairo_svg_surface_create_for_stream(
        AppendToBuffer, &impl->output, w_pt, h_pt));
    if (cairo_surface_status(impl->surface.get()) == CAIRO_STATUS_SUCCESS) {
      cairo_svg_surface_set_document_unit(impl->surface.get(),
                                          CAIRO_SVG_UNIT_PT);
    }
  }
  if (cairo_surface_status(impl->surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  impl->cr.reset(cairo_create(impl->surface.get()));
  if (cairo_status(impl->cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Drawing is in device pixels; the page is in points.
  cairo_scale(impl->cr.get(), scale, scale);
  return impl;
}

std::unique_ptr<Context2D> Context2D::CreatePdf(const std::string& path,
                                                unsigned width, unsigned height,
                                                float dpi) {
  auto impl = MakeVectorImpl(Kind::kPdf, path, false, width, height, dpi);
  if (impl == nullptr) return nullptr;
  return std::unique_ptr<Context2D>(new Context2D(std::move(impl)));
}

std::unique_ptr<Context2D> Context2D::CreatePdfInMemory(unsigned width,
                                                        unsigned height,
                                                        float dpi) {
  auto impl = MakeVectorImpl(Kind::kPdf, "", true, width, height, dpi);
  if (impl == nullptr) return nullptr;
  return std::unique_ptr<Context2D>(new Context2D(std::move(impl)));
}

std::unique_ptr<Context2D> Context2D::CreateSvg(const std::string& path,
                                                unsigned width, unsigned height,
                                                float dpi) {
  auto impl = MakeVectorImpl(Kind::kSvg, path, false, width, height, dpi);
  if (impl == nullptr) return nullptr;
  return std::unique_ptr<Context2D>(new Context2D(std::move(impl)));
}

std::unique_ptr<Context2D> Context2D::CreateMeasuring(float dpi) {
  if (!ResolutionOk(dpi)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->kind = Kind::kMeasuring;
  impl->dpi = dpi;
  return std::unique_ptr<Context2D>(new Context2D(std::move(impl)));
}

Context2D::Kind Context2D::GetKind() const { return impl_->kind; }
unsigned Context2D::GetWidth() const { return impl_->width; }
unsigned Context2D::GetHeight() const { return impl_->height; }
float Context2D::GetResolution() const { return impl_->dpi; }
bool Context2D::CanDraw() const {
  return impl_->cr != nullptr && !impl_->finished;
}

void Context2D::PushClip(const kgeom::DBox2D& box) {
  if (!CanDraw()) return;
  cairo_t* cr = impl_->cr.get();
  cairo_save(cr);
  // Kept within the page so that no coordinate leaves the engine's range.
  const double x0 = std::clamp(std::min(box.p0.x, box.p1.x), 0.0,
                               static_cast<double>(impl_->width));
  const double x1 = std::clamp(std::max(box.p0.x, box.p1.x), 0.0,
                               static_cast<double>(impl_->width));
  const double y0 = std::clamp(std::min(box.p0.y, box.p1.y), 0.0,
                               static_cast<double>(impl_->height));
  const double y1 = std::clamp(std::max(box.p0.y, box.p1.y), 0.0,
                               static_cast<double>(impl_->height));
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);  // NaN corners clamp to a side
  cairo_clip(cr);
  const bool cuts =
      !(x0 == 0.0 && y0 == 0.0 && x1 == impl_->width && y1 == impl_->height);
  impl_->clip_cuts.push_back(cuts);
  if (cuts) ++impl_->cutting_clips;
}

void Context2D::PopClip() {
  if (!CanDraw() || impl_->clip_cuts.empty()) return;
  cairo_restore(impl_->cr.get());
  if (impl_->clip_cuts.back()) --impl_->cutting_clips;
  impl_->clip_cuts.pop_back();
}

bool Context2D::FillPage(const kgeom::Color& color) {
  if (!CanDraw()) return false;
  cairo_t* cr = impl_->cr.get();
  cairo_save(cr);
  // Replacing is what a raster page needs; a vector page starts blank, and
  // painting over it keeps the document free of raster fallbacks.
  cairo_set_operator(cr, impl_->kind == Kind::kImage ? CAIRO_OPERATOR_SOURCE
                                                     : CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, color.GetRed(), color.GetGreen(), color.GetBlue(),
                        color.GetAlpha());
  cairo_rectangle(cr, 0, 0, impl_->width, impl_->height);
  cairo_fill(cr);
  cairo_restore(cr);
  if (impl_->kind == Kind::kImage) {
    if (color.GetAlpha() < 1.0f) {
      impl_->opaque = false;
    } else if (impl_->cutting_clips == 0) {
      impl_->opaque = true;
    }
  }
  return true;
}

bool Context2D::DrawImage(const kestimg::Image& image,
                          const kgeom::DBox2D& rect, float alpha, bool smooth) {
  ImageStyle style;
  style.alpha = alpha;
  style.smooth = smooth;
  return DrawImage(image, rect, style);
}

bool Context2D::DrawImage(const kestimg::Image& image,
                          const kgeom::DBox2D& rect, const ImageStyle& style) {
  if (!CanDraw()) return false;
  const kcore::SmartPtr<kestimg::Frame> frame = image.GetFrame(style.frame);
  if (frame == nullptr || frame->IsEmpty()) return false;
  const unsigned bits = frame->GetBitsPerPixel();
  if (bits != 24 && bits != 32) return false;

  const double x0 = std::min(rect.p0.x, rect.p1.x);
  const double x1 = std::max(rect.p0.x, rect.p1.x);
  const double y0 = std::min(rect.p0.y, rect.p1.y);
  const double y1 = std::max(rect.p0.y, rect.p1.y);
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) ||
      !std::isfinite(y1)) {
    return false;
  }
  const double rw = x1 - x0;
  const double rh = y1 - y0;
  if (!(rw >= kMinImageSide) || !(rh >= kMinImageSide)) return false;
  // Only the part of the rectangle on the page is filled, so that no
  // coordinate handed to the engine leaves the page, however large the
  // rectangle.
  const double vx0 = std::max(x0, 0.0);
  const double vy0 = std::max(y0, 0.0);
  const double vx1 = std::min(x1, static_cast<double>(impl_->width));
  const double vy1 = std::min(y1, static_cast<double>(impl_->height));
  if (!(vx0 < vx1) || !(vy0 < vy1)) return false;
  const double alpha = static_cast<double>(style.alpha) * style.tint.GetAlpha();
  if (!(alpha > 0.0)) return false;

  auto engine_scales = [](double scale_x, double scale_y) {
    return scale_x <= kMaxEngineScale && scale_y <= kMaxEngineScale &&
           scale_x >= 1.0 / kMaxEngineScale && scale_y >= 1.0 / kMaxEngineScale;
  };
  const bool document = impl_->kind != Kind::kImage;
  const std::shared_ptr<const kestimg::EncodedJpeg> jpeg =
      frame->GetEncodedJpeg();
  const kgeom::Color& t = style.tint;
  unsigned iw = 0;
  unsigned ih = 0;
  CairoSurface source;
  bool as_jpeg = false;
  if (document && jpeg && jpeg->embeddable && t.GetRed() >= 1.0f &&
      t.GetGreen() >= 1.0f && t.GetBlue() >= 1.0f) {
    // A document holds the JPEG file as it is, not its pixels encoded anew.
    const kcore::SmartPtr<kestimg::Frame> small = frame->GetForDrawing(1, 1);
    if (small != nullptr) source = JpegSurface(jpeg, *small, iw, ih);
    as_jpeg = source != nullptr && engine_scales(rw / iw, rh / ih);
    if (!as_jpeg) source.reset();
  }
  if (!as_jpeg) {
    // A page is drawn from a decode at the size drawn, where the frame has
    // one (a large JPEG); a document keeps every pixel for its printer.
    const kcore::SmartPtr<kestimg::Frame> drawn =
        document ? frame : frame->GetForDrawing(rw, rh);
    if (drawn == nullptr) return false;
    source = CachedImageSurface(*drawn, style.tint, iw, ih);
  }
  if (source == nullptr) return false;
  const double sx = rw / iw;  // device pixels per image pixel
  const double sy = rh / ih;
  CairoPattern pattern;
  cairo_matrix_t m;
  if (engine_scales(sx, sy)) {
    pattern.reset(cairo_pattern_create_for_surface(source.get()));
    // Page to image: move the rectangle's corner to the origin, then scale.
    cairo_matrix_init_scale(&m, 1.0 / sx, 1.0 / sy);
    cairo_matrix_translate(&m, -x0, -y0);
    cairo_pattern_set_filter(
        pattern.get(), style.smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  } else {
    // A scale the raster engine cannot represent (its transforms are 16.16
    // fixed point): sample the visible part ourselves.
    const double ix0 = std::floor(vx0);
    const double iy0 = std::floor(vy0);
    Sampled sampled =
        SampleVisible(source.get(), iw, ih, x0, y0, sx, sy, ix0, iy0,
                      std::ceil(vx1) - ix0, std::ceil(vy1) - iy0, style.smooth);
    if (sampled.surface == nullptr) return false;
    pattern.reset(cairo_pattern_create_for_surface(sampled.surface.get()));
    cairo_matrix_init_scale(&m, 1.0 / sampled.step_x, 1.0 / sampled.step_y);
    cairo_matrix_translate(&m, -ix0, -iy0);
    cairo_pattern_set_filter(pattern.get(), style.smooth
                                                ? CAIRO_FILTER_BILINEAR
                                                : CAIRO_FILTER_NEAREST);
  }
  cairo_pattern_set_matrix(pattern.get(), &m);
  // The edge pixels continue to the rectangle's border instead of fading
  // into transparency when interpolated. A document's JPEG is left to the
  // reader's own scaling: a padded copy would be pixels again.
  cairo_pattern_set_extend(pattern.get(),
                           as_jpeg ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);

  cairo_t* cr = impl_->cr.get();
  cairo_save(cr);
  cairo_rectangle(cr, vx0, vy0, vx1 - vx0, vy1 - vy0);
  cairo_clip(cr);
  cairo_set_source(cr, pattern.get());
  cairo_paint_with_alpha(cr, std::min(alpha, 1.0));
  cairo_restore(cr);
  return true;
}

bool Context2D::DrawText(kestfont::TrivialTextLayout& layout,
                         const kgeom::DPoint2D& position, float angle) {
  if (!CanDraw()) return false;
  if (!std::isfinite(position.x) || !std::isfinite(position.y) ||
      !std::isfinite(angle)) {
    return false;
  }
  const kestfont::TrivialTextLayout::Laid* laid = layout.GetLaid();
  if (laid == nullptr || laid->dpi != impl_->dpi) {
    layout.LayoutText(this);
    laid = layout.GetLaid();
  }
  const kgeom::FBox2D& box = layout.GetBox();
  if (laid == nullptr || box.IsEmpty()) return false;
  const double px = layout.GetPixelSize();
  const double line_width = std::max(1.0, px * 0.025);

  // Skip a text that cannot reach the page: every point of the block lies
  // within `reach` of the anchor, whatever the rotation.
  const double reach =
      std::hypot(std::max(std::fabs(box.min.x), std::fabs(box.max.x)),
                 std::max(std::fabs(box.min.y), std::fabs(box.max.y))) +
      line_width;
  if (position.x + reach < 0.0 || position.y + reach < 0.0 ||
      position.x - reach > impl_->width || position.y - reach > impl_->height) {
    return false;
  }

  const int rep = layout.GetFaceRepresentation();
  const bool outline = (rep & kestfont::TrivialTextLayout::kFaceOutline) != 0;
  const bool filled =
      (rep & kestfont::TrivialTextLayout::kFaceFilled) != 0 || !outline;
  const bool antialias =
      (rep & kestfont::TrivialTextLayout::kFaceAntialiased) != 0;
  const kgeom::Color& color = layout.GetColor();

  cairo_t* cr = impl_->cr.get();
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  cairo_save(cr);
  cairo_translate(cr, position.x, position.y);
  cairo_rotate(cr, -static_cast<double>(angle));
  cairo_translate(cr, -laid->anchor_x, -laid->anchor_y);
  cairo_set_source_rgba(cr, color.GetRed(), color.GetGreen(), color.GetBlue(),
                        color.GetAlpha());
  cairo_set_antialias(cr,
                      antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  if (filled) {
    // Large glyphs on a raster page are filled as paths: the glyph cache
    // would otherwise hold a mask as large as each glyph.
    if (impl_->kind == Kind::kImage && px > kLargeGlyphPixels) {
      cairo_new_path(cr);
      for (const auto& piece : laid->pieces) {
        cairo_move_to(cr, piece.x, piece.y);
        pango_cairo_layout_path(cr, piece.layout.get());
      }
      cairo_fill(cr);
    } else {
      for (const auto& piece : laid->pieces) {
        cairo_move_to(cr, piece.x, piece.y);
        pango_cairo_show_layout(cr, piece.layout.get());
      }
    }
  }
  if (outline) {
    cairo_new_path(cr);
    for (const auto& piece : laid->pieces) {
      cairo_move_to(cr, piece.x, piece.y);
      pango_cairo_layout_path(cr, piece.layout.get());
    }
    cairo_set_line_width(cr, line_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  return true;
}

bool Context2D::StrokeRectangle(const kgeom::DBox2D& rect,
                                const kgeom::Color& color, double width) {
  if (!CanDraw() || !std::isfinite(width) || !(width > 0.0)) return false;
  const double w = std::min(width, 1024.0);
  const double lo_x = -w, hi_x = impl_->width + w;
  const double lo_y = -w, hi_y = impl_->height + w;
  const double x0 = std::clamp(std::min(rect.p0.x, rect.p1.x), lo_x, hi_x);
  const double x1 = std::clamp(std::max(rect.p0.x, rect.p1.x), lo_x, hi_x);
  const double y0 = std::clamp(std::min(rect.p0.y, rect.p1.y), lo_y, hi_y);
  const double y1 = std::clamp(std::max(rect.p0.y, rect.p1.y), lo_y, hi_y);
  if (!(x0 <= x1) || !(y0 <= y1)) return false;
  cairo_t* cr = impl_->cr.get();
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.GetRed(), color.GetGreen(), color.GetBlue(),
                        color.GetAlpha());
  cairo_set_line_width(cr, w);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_stroke(cr);
  cairo_restore(cr);
  return true;
}

bool Context2D::StrokePath(const std::vector<kgeom::DPoint2D>& points,
                           bool closed, const kgeom::Color& color, double width,
                           bool dashed) {
  if (!CanDraw() || points.size() < 2 || !std::isfinite(width) ||
      !(width > 0.0)) {
    return false;
  }
  for (const kgeom::DPoint2D& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  constexpr double kReach = 16384.0;
  const double w = std::min(width, 1024.0);
  cairo_t* cr = impl_->cr.get();
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.GetRed(), color.GetGreen(), color.GetBlue(),
                        color.GetAlpha());
  cairo_set_line_width(cr, w);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  if (dashed) {
    const double dash = 4.0 * w;
    cairo_set_dash(cr, &dash, 1, 0.0);
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const double x = std::clamp(points[i].x, -kReach, impl_->width + kReach);
    const double y = std::clamp(points[i].y, -kReach, impl_->height + kReach);
    if (i == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  if (closed) cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_restore(cr);
  return true;
}

bool Context2D::GetPixel(unsigned x, unsigned y, uint8_t rgba[4]) const {
  if (impl_->kind != Kind::kImage || x >= impl_->width || y >= impl_->height)
    return false;
  cairo_surface_t* s = impl_->surface.get();
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  UnpremultiplyRow(reinterpret_cast<const uint32_t*>(
                       data + static_cast<size_t>(y) * stride) +
                       x,
                   1, rgba);
  return true;
}

kcore::SmartPtr<kestimg::Image> Context2D::ToImage() const {
  if (impl_->kind != Kind::kImage) return nullptr;
  kcore::SmartPtr<kestimg::Image> image(new kestimg::Image());
  kcore::SmartPtr<kestimg::Frame> frame = image->AddFrame();
  if (frame == nullptr || !frame->AllocDirect(impl_->width, impl_->height, 32))
    return nullptr;
  cairo_surface_t* s = impl_->surface.get();
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (unsigned y = 0; y < impl_->height; ++y) {
    UnpremultiplyRow(reinterpret_cast<const uint32_t*>(
                         data + static_cast<size_t>(y) * stride),
                     impl_->width, frame->GetRow(y));
  }
  return image;
}

bool Context2D::WritePng(const std::string& path, std::string* error) const {
  if (impl_->kind != Kind::kImage) {
    if (error) *error = path + ": only a raster page can be written as PNG";
    return false;
  }
  cairo_surface_flush(impl_->surface.get());
  const SurfaceRows rows(impl_->surface.get(), impl_->width, impl_->height,
                         impl_->opaque);
  return kestimg::WritePng(path, rows, kPngCompressionLevel, error);
}

bool Context2D::EncodePng(std::string* out, std::string* error) const {
  out->clear();
  if (impl_->kind != Kind::kImage) {
    if (error) *error = "only a raster page can be written as PNG";
    return false;
  }
  cairo_surface_flush(impl_->surface.get());
  const SurfaceRows rows(impl_->surface.get(), impl_->width, impl_->height,
                         impl_->opaque);
  return kestimg::EncodePng(rows, kPngCompressionLevel, out, error);
}

void Context2D::Discard() {
  Impl& d = *impl_;
  if (d.finished) return;
  d.finished = true;
  d.finish_ok = false;
  d.finish_error = "the document was not completed";
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  d.cr.reset();
  d.surface.reset();
  std::string().swap(d.output);
}

bool Context2D::Finish(std::string* error) {
  Impl& d = *impl_;
  if (d.kind != Kind::kPdf && d.kind != Kind::kSvg) {
    d.finished = true;
    return true;
  }
  if (d.finished) {
    if (!d.finish_ok && error) *error = d.finish_error;
    return d.finish_ok;
  }
  d.finished = true;
  for (size_t i = 0; i < d.clip_cuts.size(); ++i) cairo_restore(d.cr.get());
  d.clip_cuts.clear();
  d.cutting_clips = 0;
  cairo_status_t status;
  {
    // Finishing embeds the fonts that texts were drawn with.
    kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
    d.cr.reset();
    cairo_surface_finish(d.surface.get());
    status = cairo_surface_status(d.surface.get());
    d.surface.reset();
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    d.finish_error =
        (d.in_memory ? "" : d.path + ": ") +
        "cannot make the document: " + cairo_status_to_string(status);
  } else if (d.in_memory) {
    d.finish_ok = true;
    return true;  // the document stays for FinishInto
  } else {
    d.finish_ok = kcore::FileSystem::WriteFileAtomically(d.path, d.output,
                                                         &d.finish_error);
  }
  std::string().swap(d.output);
  if (!d.finish_ok && error) *error = d.finish_error;
  return d.finish_ok;
}

bool Context2D::StartPage(unsigned width, unsigned height) {
  Impl& d = *impl_;
  if (d.kind != Kind::kPdf || !CanDraw() || !d.clip_cuts.empty() ||
      width == 0 || height == 0 || width > kMaxVectorSide ||
      height > kMaxVectorSide) {
    return false;
  }
  const double scale = 72.0 / d.dpi;
  cairo_show_page(d.cr.get());
  // The size applies from the page that starts now; the drawing's scale
  // to points is the context's own, kept from page to page.
  cairo_pdf_surface_set_size(d.surface.get(), width * scale, height * scale);
  d.width = width;
  d.height = height;
  return cairo_status(d.cr.get()) == CAIRO_STATUS_SUCCESS;
}

bool Context2D::FinishInto(std::string* document, std::string* error) {
  document->clear();
  if (!impl_->in_memory) {
    if (error) *error = "not a document kept in memory";
    return false;
  }
  if (!Finish(error)) return false;
  document->swap(impl_->output);
  std::string().swap(impl_->output);
  return true;
}

}  // namespace kestcontext
