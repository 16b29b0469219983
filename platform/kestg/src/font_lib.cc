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

// The default faces: what the configuration gives for these generic names.
constexpr const char kSansSerif[] = "sans-serif";
constexpr const char kSerif[] = "serif";
constexpr const char kMonospace[] = "monospace";

// The generic classes of the font configuration, and the default face that
// replaces a family of each class: serif and monospace families keep their
// style, every other class (decorative and handwriting ones included) gets
// the sans-serif face. A request for one of the first five names asks for a
// default face and replaces nothing.
struct GenericClass {
  const char* name;
  const char* replaced_by;
  bool is_default_request;
};
constexpr GenericClass kGenericClasses[] = {
    {kSansSerif, kSansSerif, true}, {"sans", kSansSerif, true},
    {kSerif, kSerif, true},         {kMonospace, kMonospace, true},
    {"mono", kMonospace, true},     {"cursive", kSansSerif, false},
    {"fantasy", kSansSerif, false}, {"system-ui", kSansSerif, false},
    {"emoji", kSansSerif, false},   {"math", kSansSerif, false},
};

// Families with metric-compatible stand-ins, in order of preference: a
// stand-in gives every character the advance of the family it replaces.
struct MetricStandIns {
  const char* family;
  const char* stand_ins[2];
};
constexpr MetricStandIns kMetricStandIns[] = {
    {"Arial", {"Liberation Sans", "Arimo"}},
    {"Helvetica", {"Liberation Sans", "Arimo"}},
    {"Times New Roman", {"Liberation Serif", "Tinos"}},
    {"Times", {"Liberation Serif", "Tinos"}},
    {"Courier New", {"Liberation Mono", "Cousine"}},
    {"Courier", {"Liberation Mono", "Cousine"}},
    {"Calibri", {"Carlito", nullptr}},
    {"Cambria", {"Caladea", nullptr}},
    {"Georgia", {"Gelasio", nullptr}},
};

using kestg_internal::SameFamilyName;

struct Match {
  std::string family = kFallbackFamily;
  std::string file;
  FontFace::Replacement replacement = FontFace::Replacement::kNone;
  // Whether the matched font is of the family asked for, under any of its
  // names (a font may have several, in different languages).
  bool exact = false;
};

// A pattern for `family` with the slant and weight, after the
// configuration's substitutions for a request (its aliases and generic
// classes are then in the pattern's family list); null when it cannot be
// made.
FcPatternHandle Substituted(const std::string& family, bool italic, bool bold) {
  FcPatternHandle pattern(FcPatternCreate());
  if (pattern == nullptr) return pattern;
  if (!family.empty()) {
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                      bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT,
                      italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) {
    pattern.reset();
    return pattern;
  }
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

// The best installed font for `family`, matched as the text engine matches
// it, so that the face drawn is the face named.
Match MatchFamily(const std::string& family, bool italic, bool bold) {
  Match m;
  FcPatternHandle pattern = Substituted(family, italic, bold);
  if (pattern == nullptr) return m;
  FcResult result = FcResultNoMatch;
  FcPatternHandle match(FcFontMatch(nullptr, pattern.get(), &result));
  if (match == nullptr) return m;
  FcChar8* value = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &value) == FcResultMatch &&
      value != nullptr && *value != 0) {
    m.family = reinterpret_cast<const char*>(value);
  }
  for (int i = 0;
       FcPatternGetString(match.get(), FC_FAMILY, i, &value) == FcResultMatch;
       ++i) {
    if (value != nullptr &&
        SameFamilyName(reinterpret_cast<const char*>(value), family.c_str())) {
      m.exact = true;
      break;
    }
  }
  if (FcPatternGetString(match.get(), FC_FILE, 0, &value) == FcResultMatch &&
      value != nullptr) {
    m.file = reinterpret_cast<const char*>(value);
  }
  return m;
}

// The generic class the configuration's substitutions give `family` first,
// or null when they give none.
const GenericClass* ClassOf(const std::string& family, bool italic, bool bold) {
  FcPatternHandle pattern = Substituted(family, italic, bold);
  if (pattern == nullptr) return nullptr;
  FcChar8* value = nullptr;
  for (int i = 0;
       FcPatternGetString(pattern.get(), FC_FAMILY, i, &value) == FcResultMatch;
       ++i) {
    for (const GenericClass& generic : kGenericClasses) {
      if (SameFamilyName(reinterpret_cast<const char*>(value), generic.name))
        return &generic;
    }
  }
  return nullptr;
}

bool IsDefaultRequest(const std::string& name) {
  for (const GenericClass& generic : kGenericClasses) {
    if (generic.is_default_request &&
        SameFamilyName(name.c_str(), generic.name)) {
      return true;
    }
  }
  return false;
}

// The face drawn for a request: the family itself when it is installed,
// else its replacement by the rule of font_lib.h.
Match Resolve(const std::string& name, bool italic, bool bold) {
  if (name.empty()) return MatchFamily(kSansSerif, italic, bold);
  Match m = MatchFamily(name, italic, bold);
  if (m.exact || IsDefaultRequest(name)) return m;
  for (const MetricStandIns& entry : kMetricStandIns) {
    if (!SameFamilyName(entry.family, name.c_str())) continue;
    for (const char* stand_in : entry.stand_ins) {
      if (stand_in == nullptr) break;
      Match s = MatchFamily(stand_in, italic, bold);
      if (s.exact) {
        s.replacement = FontFace::Replacement::kMetricCompatible;
        return s;
      }
    }
    break;
  }
  const GenericClass* style = ClassOf(name, italic, bold);
  Match d = MatchFamily(style != nullptr ? style->replaced_by : kSansSerif,
                        italic, bold);
  d.replacement = FontFace::Replacement::kDefaultFace;
  return d;
}

}  // namespace

FontFace::FontFace(const kcore::Symbol& requested_name, std::string family,
                   std::string file_path, Replacement replacement, bool italic,
                   bool bold)
    : requested_name_(requested_name),
      family_(std::move(family)),
      file_path_(std::move(file_path)),
      replacement_(replacement),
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

void FontLib::LoadInBackground() {
  kestg_internal::StartLoadingFontConfiguration();
}

FontLib::FontLib() { kestg_internal::WaitForFontConfiguration(); }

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
    face = new FontFace(name, std::move(m.family), std::move(m.file),
                        m.replacement, italic, bold);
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
