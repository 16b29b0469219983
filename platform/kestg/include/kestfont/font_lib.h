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
// the system's font configuration, which also maps the common document
// faces to their metric-compatible equivalents ("Arial" to Liberation Sans,
// "Times New Roman" to Liberation Serif, "Courier New" to Liberation Mono).
// A name that matches no installed family, and the empty name, give the
// default sans-serif family.
//
// Resolved faces are cached for the life of the process, so a lookup after
// the first for the same request costs a map search. Thread-safe.
class FontLib {
 public:
  // The process's font library. Never null; lives until the process ends.
  static FontLib& Instance();

  FontLib(const FontLib&) = delete;
  FontLib& operator=(const FontLib&) = delete;

  // The face for `name` with the given slant and weight. Never null: when
  // the system cannot resolve the name (or has no font configuration at
  // all) the face names the generic "Sans" family, which the text engine
  // still draws with whatever it finds. The name is matched as the font
  // configuration matches family names (letter case is ignored).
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
