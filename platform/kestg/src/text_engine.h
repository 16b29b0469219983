// The text engine behind FontFace, TrivialTextLayout and Context2D: the
// private halves of their public types, and the one Pango context of the
// process with the lock that guards every use of Pango and fontconfig.
#ifndef KESTG_SRC_TEXT_ENGINE_H_
#define KESTG_SRC_TEXT_ENGINE_H_

#include <mutex>
#include <vector>

#include "graphics_handles.h"
#include "kestfont/font_face.h"
#include "kestfont/trivial_text_layout.h"

namespace kestg_internal {

// Pango objects may not be used by two threads at once, and Pango, GLib and
// fontconfig synchronise their shared caches in ways that thread checkers
// cannot follow. So every call into them from this library (layout,
// drawing of a layout, font lookup, finishing a document that embeds
// fonts, destroying a Pango object) is made holding this lock. Recursive,
// so that an object may be released while the lock is held. A layout takes
// about 10 microseconds, drawing one a little more: threads that lay out at
// once take turns, which the viewer, drawing on one thread, never notices.
std::recursive_mutex& TextEngineMutex();
using TextEngineLock = std::lock_guard<std::recursive_mutex>;

// The process's Pango context for layouts whose glyphs are drawn with
// smooth (`antialias`) or with hard edges; made on first use, kept for the
// life of the process, so that Pango's font and fontset caches stay warm.
// Metrics are unhinted and glyph positions unrounded, so a text measures the
// same at every size and rotation and on every target. Call with the lock
// held.
PangoContext* EnginePangoContext(bool antialias);

// The system's font configuration, loaded once per process (its files and
// the font cache: a few milliseconds). StartLoadingFontConfiguration loads
// it on a thread of its own, so that it overlaps other start-up work;
// WaitForFontConfiguration returns once it is loaded, loading it on the
// caller's thread when nothing has started it. The font library and the
// text engine wait for it before their first use of the configuration, so
// it is never loaded twice at once. Neither takes the engine lock; both may
// be called with it held.
void StartLoadingFontConfiguration();
void WaitForFontConfiguration();

// Whether two family names are the same as the font configuration compares
// them: blanks and ASCII letter case are ignored ("dejavusans" is
// "DejaVu Sans").
bool SameFamilyName(const char* a, const char* b);

}  // namespace kestg_internal

struct kestfont::FontFace::Description {
  Description() = default;
  // Frees the description under the engine lock.
  ~Description();
  // Family, weight and style; no size. Never changed after the face is
  // made.
  kestg_internal::PangoFontDescriptionHandle desc;
};

struct kestfont::TrivialTextLayout::Laid {
  Laid() = default;
  // Releases the layouts under the engine lock.
  ~Laid();
  // A run of lines laid out as one Pango layout, whose top left corner sits
  // at (x, y) in the block's coordinates, in pixels. A short text is one
  // piece; a long one is cut into pieces at line breaks, because the
  // engine's cost per line grows with the lines before it in a layout.
  struct Piece {
    kestg_internal::PangoLayoutHandle layout;
    double x = 0.0;
    double y = 0.0;
  };
  std::vector<Piece> pieces;
  // The resolution the layout was made for; it is drawn as it is only at
  // this resolution.
  float dpi = 0.0f;
  // The anchor point in the layout's own coordinates, in pixels.
  double anchor_x = 0.0;
  double anchor_y = 0.0;
  int line_count = 0;
};

#endif  // KESTG_SRC_TEXT_ENGINE_H_
