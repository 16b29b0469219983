#ifndef KESTCONTEXT_CONTEXT2D_H_
#define KESTCONTEXT_CONTEXT2D_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kgeom/color.h"
#include "kgeom/geometry.h"

namespace kestimg {
class Image;
}
namespace kestfont {
class TrivialTextLayout;
}

namespace kestcontext {

// A 2D drawing context: one page of `width` × `height` device pixels at a
// resolution in dpi, drawn into a raster image, a PDF file or an SVG file,
// or a context that only measures text. Every drawing call takes device
// pixels with the origin at the top-left corner of the page and y running
// downwards, whatever the target: a PDF or SVG page measures
// width × 72 / dpi by height × 72 / dpi points, and drawing reaches it
// through a scale.
//
// Not thread-safe: one thread at a time. Objects drawn (images, layouts)
// need to live only during the call that draws them.
class Context2D {
 public:
  enum class Kind { kImage, kPdf, kSvg, kMeasuring };

  // The largest page of a raster context, per side (the raster engine's
  // limit), and of a PDF or SVG page; the pixel count of a raster page is
  // also bounded by kestimg::kMaxPixels.
  static constexpr unsigned kMaxImageSide = 32767;
  static constexpr unsigned kMaxVectorSide = 1u << 17;
  // Resolutions accepted by the factories, in dpi.
  static constexpr float kMinResolution = 1.0f;
  static constexpr float kMaxResolution = 19200.0f;

  // A raster page, 32-bit with alpha, fully transparent at first. Null for
  // a zero or too large size or a resolution out of range.
  static std::unique_ptr<Context2D> CreateImage(unsigned width, unsigned height,
                                                float dpi);

  // A one-page PDF or SVG document that Finish (or the destructor) writes
  // to `path`. Nothing is written before, and the file is replaced in one
  // step, so a document that fails never leaves a partial file. Null for a
  // bad size or resolution (as above) or an empty path.
  static std::unique_ptr<Context2D> CreatePdf(const std::string& path,
                                              unsigned width, unsigned height,
                                              float dpi);
  static std::unique_ptr<Context2D> CreateSvg(const std::string& path,
                                              unsigned width, unsigned height,
                                              float dpi);
  // A PDF document kept in memory, which FinishInto hands over; its first
  // page is `width` x `height` pixels, and StartPage begins the next ones.
  // Null for a bad size or resolution.
  static std::unique_ptr<Context2D> CreatePdfInMemory(unsigned width,
                                                      unsigned height,
                                                      float dpi);

  // A context that has a resolution and nothing to draw on: texts are laid
  // out and measured with it, drawing calls do nothing and return false.
  // Null for a resolution out of range.
  static std::unique_ptr<Context2D> CreateMeasuring(float dpi);

  // A PDF or SVG context not yet finished is finished here (its result is
  // lost; call Finish to see it).
  ~Context2D();

  Context2D(const Context2D&) = delete;
  Context2D& operator=(const Context2D&) = delete;

  Kind GetKind() const;
  // The page size in device pixels; 0 × 0 for a measuring context.
  unsigned GetWidth() const;
  unsigned GetHeight() const;
  float GetResolution() const;
  // True while drawing calls have an effect: not a measuring context, and
  // not finished.
  bool CanDraw() const;

  // Clip: drawing from now on lands only inside `box` (device pixels, its
  // corners in any order), intersected with any earlier clip. PopClip
  // undoes the latest PushClip; unbalanced pops are ignored.
  void PushClip(const kgeom::DBox2D& box);
  void PopClip();

  // Paints the whole page (inside the clip) with `color`, replacing what was
  // there: a colour with alpha below 1 leaves a translucent page.
  bool FillPage(const kgeom::Color& color);

  // How an image is drawn.
  struct ImageStyle {
    // Multiplies the image's own alpha, 0 to 1.
    float alpha = 1.0f;
    // Interpolate when scaling; without it pixels are repeated or dropped.
    bool smooth = true;
    // Multiplies each colour channel (red by red, ...); its alpha multiplies
    // the image's alpha like `alpha`. White leaves the image as it is.
    kgeom::Color tint{1.0f, 1.0f, 1.0f, 1.0f};
    // The frame drawn; 0 is the first.
    unsigned frame = 0;
  };

  // Draws a frame of `image` stretched into `rect` (device pixels; p0 and
  // p1 opposite corners in any order) in the given style. Returns false,
  // drawing nothing, when the image has no such frame or it is empty, the
  // rectangle has no area (a side under 1/1024 pixel) or lies outside the
  // page, or the style makes it invisible. Any rectangle the numbers allow
  // is drawn correctly, however large: only its part on the page is painted.
  bool DrawImage(const kestimg::Image& image, const kgeom::DBox2D& rect,
                 const ImageStyle& style);
  // The first frame with `alpha` and `smooth` and no tint.
  bool DrawImage(const kestimg::Image& image, const kgeom::DBox2D& rect,
                 float alpha, bool smooth);

  // Draws `layout` with its anchor at `position` (device pixels), rotated
  // by `angle` radians counter-clockwise as seen on the page about that
  // point, in the layout's colour and face representation. Lays the text
  // out first when it was not laid out for this resolution.
  // Returns false when there is nothing to draw or the text lies wholly
  // outside the page.
  bool DrawText(kestfont::TrivialTextLayout& layout,
                const kgeom::DPoint2D& position, float angle);

  // Strokes the outline of `rect` with a line `width` pixels wide.
  bool StrokeRectangle(const kgeom::DBox2D& rect, const kgeom::Color& color,
                       double width);

  // Strokes the line through `points` in order (and back to the first with
  // `closed`), `width` pixels wide, dashed with dashes and gaps of
  // 4 × `width` when `dashed`. Points far outside the page are pulled to
  // 16384 pixels beyond its edges, so that the raster engine's fixed-point
  // coordinates hold them; what is drawn on the page changes only for a
  // line that runs that far out. Returns false, drawing nothing, for fewer
  // than two points, a point that is not finite, or a width that is not
  // positive.
  bool StrokePath(const std::vector<kgeom::DPoint2D>& points, bool closed,
                  const kgeom::Color& color, double width, bool dashed = false);
  // The pixel at (x, y) of a raster page as straight (not premultiplied)
  // R, G, B, A bytes. False outside the page or for another kind of context.
  bool GetPixel(unsigned x, unsigned y, uint8_t rgba[4]) const;

  // A copy of a raster page as an image of one 32-bit frame (straight
  // alpha). Null for another kind of context or when memory runs out.
  kcore::SmartPtr<kestimg::Image> ToImage() const;

  // Writes a raster page to a PNG file at zlib level kPngCompressionLevel
  // (compressed for speed rather than size), straight from the drawing
  // surface, a row at a time: 8-bit RGB when every pixel of the page is
  // opaque, else 8-bit RGBA with straight alpha. False, with the reason in
  // `error` when given, for another kind of context or when the file cannot
  // be written (kestimg::WritePng removes a partly written file).
  static constexpr int kPngCompressionLevel = 1;
  [[nodiscard]] bool WritePng(const std::string& path,
                              std::string* error = nullptr) const;
  // The same PNG into `out` (replacing its content). On failure returns
  // false with a reason in `error`, when given, and leaves `out` empty.
  [[nodiscard]] bool EncodePng(std::string* out,
                               std::string* error = nullptr) const;

  // Ends the page drawn so far of a PDF document and starts the next, of
  // `width` x `height` pixels at the same resolution, blank. Returns false,
  // changing nothing, for a context of another kind, one finished, a clip
  // still pushed, or a size out of range (as for CreatePdf).
  [[nodiscard]] bool StartPage(unsigned width, unsigned height);

  // Completes a PDF or SVG document and writes its file. Drawing afterwards
  // does nothing. Returns true once the file is written (again true on
  // later calls); false when it cannot be, with the reason in `error` when
  // given. For a raster or measuring context it only ends drawing and
  // returns true.
  [[nodiscard]] bool Finish(std::string* error = nullptr);
  // Completes a document of CreatePdfInMemory and moves it into `document`
  // (replacing its content); the context then holds none, and a later call
  // hands over an empty document. Returns false, with `document` empty and
  // the reason in `error` when given, when the document cannot be made or
  // the context is of another kind.
  [[nodiscard]] bool FinishInto(std::string* document,
                                std::string* error = nullptr);
  // Ends a PDF or SVG document without writing it, for a draw that did not
  // complete: neither Finish nor the destructor writes anything afterwards
  // (Finish returns false). Drawing afterwards does nothing.
  void Discard();

  // The state behind the context, for the library's own code.
  struct Impl;
  Impl& GetImpl() const { return *impl_; }

 private:
  explicit Context2D(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace kestcontext

#endif  // KESTCONTEXT_CONTEXT2D_H_
