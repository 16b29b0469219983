// The text engine behind FontFace, TrivialTextLayout and Context2D: the
// private halves of their public types and the per-thread Pango contexts.
#ifndef KESTG_SRC_TEXT_ENGINE_H_
#define KESTG_SRC_TEXT_ENGINE_H_

#include <thread>

#include "graphics_handles.h"
#include "kestfont/font_face.h"
#include "kestfont/trivial_text_layout.h"

struct kestfont::FontFace::Description {
  // Family, weight and style; no size. Never changed after the face is made,
  // so any thread may copy it.
  kestg_internal::PangoFontDescriptionHandle desc;
};

struct kestfont::TrivialTextLayout::Laid {
  kestg_internal::PangoLayoutHandle layout;
  // What the layout was made for: it is drawn as it is only on the same
  // thread (Pango objects belong to one thread) at the same resolution.
  float dpi = 0.0f;
  std::thread::id thread;
  // The anchor point in the layout's own coordinates, in pixels.
  double anchor_x = 0.0;
  double anchor_y = 0.0;
  int line_count = 0;
};

namespace kestg_internal {

// The Pango context of the calling thread, made on first use and released
// when the thread ends. Pango objects may not be shared between threads, so
// each thread lays out with its own context and font map; within a thread
// they are reused by every layout, which keeps Pango's font and fontset
// caches warm. Metrics are unhinted and glyph positions unrounded, so a
// text measures the same at every size and rotation and on every target.
// `antialias` chooses between the two contexts of the thread, whose fonts
// draw with smooth or with hard edges.
PangoContext* ThreadPangoContext(bool antialias);

}  // namespace kestg_internal

#endif  // KESTG_SRC_TEXT_ENGINE_H_
