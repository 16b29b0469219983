// The state behind a Context2D.
#ifndef KESTG_SRC_CONTEXT2D_IMPL_H_
#define KESTG_SRC_CONTEXT2D_IMPL_H_

#include <string>
#include <vector>

#include "graphics_handles.h"
#include "kestcontext/context2d.h"

namespace kestcontext {

// Glyphs larger than this many pixels are filled as paths on raster pages.
inline constexpr double kLargeGlyphPixels = 256.0;
// The smallest side of an image rectangle that is drawn, in pixels.
inline constexpr double kMinImageSide = 1.0 / 1024.0;

struct Context2D::Impl {
  Kind kind = Kind::kMeasuring;
  unsigned width = 0;
  unsigned height = 0;
  float dpi = 0.0f;
  // Null for a measuring context; released when a document is finished.
  kestg_internal::CairoSurface surface;
  kestg_internal::Cairo cr;
  // One entry per PushClip not yet undone: whether that clip leaves part
  // of the page out (a clip may hold the whole page). And how many do.
  std::vector<bool> clip_cuts;
  int cutting_clips = 0;
  bool finished = false;
  // A raster page known to be opaque in every pixel: filled with an opaque
  // colour outside any clip, and drawn on since only over what was there
  // (which keeps an opaque pixel opaque). False says nothing: the PNG
  // writers then look at the pixels.
  bool opaque = false;

  // PDF and SVG: the file to write (none for a document kept in memory)
  // and the document made so far.
  std::string path;
  bool in_memory = false;
  std::string output;
  bool finish_ok = false;
  std::string finish_error;
};

}  // namespace kestcontext

#endif  // KESTG_SRC_CONTEXT2D_IMPL_H_
