#ifndef KESTFONT_FONT_LIB_H_
#define KESTFONT_FONT_LIB_H_

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestfont/font_face.h"

namespace kestfont {

// The viewer's font library: resolves face names to installed fonts through
// the system's font configuration.
//
// A family that is installed is drawn as it is. One that is not is replaced,
// by this rule and never by the configuration's own guess (which may pick a
// calligraphic face for a name it classes as handwriting):
//   1. A metric-compatible family, the first of its stand-ins that is
//      installed: Arial and Helvetica by Liberation Sans or Arimo, Times New
//      Roman and Times by Liberation Serif or Tinos, Courier New and Courier
//      by Liberation Mono or Cousine, Calibri by Carlito, Cambria by
//      Caladea, Georgia by Gelasio. Lines then keep their length.
//   2. Else the default face of the family's style, as the font
//      configuration classes the family: the default serif face for a serif
//      family, the default monospace face for a monospace one, and the
//      default sans-serif face for every other family: sans-serif ones,
//      decorative and handwriting ones ("Comic Sans MS", "Impact") and names
//      the configuration does not know.
// The default faces are what the configuration gives for the generic names
// "serif", "monospace" and "sans-serif" (DejaVu Serif, DejaVu Sans Mono and
// DejaVu Sans on a machine set up by scripts/install-deps). These generic
// names, "sans" and "mono", and the empty name ask for a default face; they
// are not replaced families.
//
// Characters that the chosen face lacks are drawn by the text engine in
// another installed face that has them (TrivialTextLayout reports which).
//
// Resolved faces are cached for the life of the process, so a lookup after
// the first for the same request costs a map search. Thread-safe.
class FontLib {
 public:
  // The process's font library. Never null; lives until the process ends.
  static FontLib& Instance();

  // Starts loading the system's font configuration (a few milliseconds) on
  // a thread of its own, so that it overlaps the caller's other start-up
  // work, such as loading a definition and its pictures; the first face or
  // layout waits for it. Optional: without it, the first use loads the
  // configuration. Does nothing once the load has started.
  static void LoadInBackground();

  FontLib(const FontLib&) = delete;
  FontLib& operator=(const FontLib&) = delete;

  // The face for `name` with the given slant and weight: the installed
  // family of that name, or its replacement by the rule above
  // (FontFace::IsReplacement() says which). Never null: when the system
  // cannot resolve the name (or has no font configuration at all) the face
  // names the generic "Sans" family, which the text engine still draws with
  // whatever it finds. The name is matched as the font configuration
  // matches family names (letter case and blanks are ignored).
  kcore::SmartPtr<FontFace> GetFontFace(const kcore::Symbol& name, bool italic,
                                        bool bold);

  // The number of distinct requests cached so far.
  size_t GetCacheSize() const;

  // At most this many requests are cached; later new requests are resolved
  // each time (still correctly), so that a stream of distinct names cannot
  // grow memory without bound.
  static constexpr size_t kMaxCachedFaces = 512;

 private:
  FontLib();
  ~FontLib() = delete;  // lives as long as the process

  using Key = std::tuple<std::string, bool, bool>;

  mutable std::mutex mu_;
  std::map<Key, kcore::SmartPtr<FontFace>> cache_;
};

}  // namespace kestfont

#endif  // KESTFONT_FONT_LIB_H_
