#include "kestfont/font_lib.h"

#include <utility>

#include "graphics_handles.h"
#include "text_engine.h"

namespace kestfont {
namespace {

using kestg_internal::FcPatternHandle;

// The generic family the text engine resolves itself when the system's font
// configuration cannot answer.
constexpr const char kFallbackFamily[] = "Sans";

struct Match {
  std::string family = kFallbackFamily;
  std::string file;
};

// One fontconfig match for the request, done as the text engine would do it
// (configuration substitutions, then defaults), so that aliases such as
// Arial resolve to their metric-compatible faces and unknown names to the
// default sans-serif family.
Match Resolve(const std::string& name, bool italic, bool bold) {
  Match m;
  FcPatternHandle pattern(FcPatternCreate());
  if (pattern == nullptr) return m;
  if (!name.empty()) {
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(name.c_str()));
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                      bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT,
                      italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return m;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  FcPatternHandle match(FcFontMatch(nullptr, pattern.get(), &result));
  if (match == nullptr) return m;
  FcChar8* value = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &value) == FcResultMatch &&
      value != nullptr && *value != 0) {
    m.family = reinterpret_cast<const char*>(value);
  }
  if (FcPatternGetString(match.get(), FC_FILE, 0, &value) == FcResultMatch &&
      value != nullptr) {
    m.file = reinterpret_cast<const char*>(value);
  }
  return m;
}

}  // namespace

FontFace::FontFace(const kcore::Symbol& requested_name, std::string family,
                   std::string file_path, bool italic, bool bold)
    : requested_name_(requested_name),
      family_(std::move(family)),
      file_path_(std::move(file_path)),
      italic_(italic),
      bold_(bold),
      description_(new Description) {
  description_->desc.reset(pango_font_description_new());
  PangoFontDescription* desc = description_->desc.get();
  pango_font_description_set_family(desc, family_.c_str());
  pango_font_description_set_weight(
      desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
}

FontFace::~FontFace() = default;

FontLib& FontLib::Instance() {
  // Never destroyed: faces handed out may outlive static destruction.
  static FontLib* const lib = new FontLib();
  return *lib;
}

FontLib::FontLib() {
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  FcInit();
}

kcore::SmartPtr<FontFace> FontLib::GetFontFace(const kcore::Symbol& name,
                                               bool italic, bool bold) {
  Key key(name.str(), italic, bold);
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
  }
  // Resolved outside the cache's lock, under the text engine's: two threads
  // asking at once both resolve, and the first to finish is kept.
  kcore::SmartPtr<FontFace> face;
  {
    kestg_internal::TextEngineLock engine_lock(
        kestg_internal::TextEngineMutex());
    Match m = Resolve(name.str(), italic, bold);
    face = new FontFace(name, std::move(m.family), std::move(m.file), italic,
                        bold);
  }
  kcore::SmartPtr<FontFace> existing;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
      existing = it->second;
    } else if (cache_.size() < kMaxCachedFaces) {
      cache_.emplace(std::move(key), face);
    }
  }
  // A face made in vain is released here, outside the cache's lock.
  return existing != nullptr ? existing : face;
}

size_t FontLib::GetCacheSize() const {
  std::lock_guard<std::mutex> lock(mu_);
  return cache_.size();
}

}  // namespace kestfont
