#include "text_engine.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>

#include <cstdlib>
#include <system_error>
#include <thread>

namespace kestg_internal {
namespace {

// The load of the font configuration that StartLoadingFontConfiguration
// started, if any. Never destroyed: it may be waited for during static
// destruction.
struct FontConfigurationLoad {
  std::mutex mu;
  std::thread thread;  // joinable until the load started here is waited for
  bool loaded = false;
};

FontConfigurationLoad& TheLoad() {
  static FontConfigurationLoad* const load = new FontConfigurationLoad();
  return *load;
}

class TextEngine {
 public:
  // The font map's own start reads the configuration too (Pango starts a
  // thread for it): waiting first makes that a lookup.
  TextEngine()
      : font_map_((WaitForFontConfiguration(), pango_cairo_font_map_new())) {
    smooth_ = MakeContext(CAIRO_ANTIALIAS_GRAY);
    hard_ = MakeContext(CAIRO_ANTIALIAS_NONE);
  }

  PangoContext* Get(bool antialias) const {
    return antialias ? smooth_.get() : hard_.get();
  }

 private:
  PangoContextHandle MakeContext(cairo_antialias_t antialias) const {
    PangoContextHandle context(pango_font_map_create_context(font_map_.get()));
    CairoFontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options.get(), antialias);
    pango_cairo_context_set_font_options(context.get(),
                                         options.get());  // copies
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    // A weak base direction: each line takes the direction of its first
    // strong character, and one without a strong character (digits,
    // blanks) runs left to right, or as the line before it in the layout.
    pango_context_set_base_dir(context.get(), PANGO_DIRECTION_WEAK_LTR);
    return context;
  }

  PangoFontMapHandle font_map_;
  PangoContextHandle smooth_;
  PangoContextHandle hard_;
};

}  // namespace

void StartLoadingFontConfiguration() {
  FontConfigurationLoad& load = TheLoad();
  std::lock_guard<std::mutex> lock(load.mu);
  if (load.loaded || load.thread.joinable()) return;
  try {
    load.thread = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    return;  // no thread to spare: the first use loads it
  }
  // A process that ends before anything needed fonts still waits for the
  // load, so that the thread does not outlive the process's clean-up; one
  // that forks waits for it first, as the child would have no thread to
  // wait for and could inherit the configuration half made.
  std::atexit(WaitForFontConfiguration);
  ::pthread_atfork(WaitForFontConfiguration, nullptr, nullptr);
}

void WaitForFontConfiguration() {
  FontConfigurationLoad& load = TheLoad();
  std::lock_guard<std::mutex> lock(load.mu);
  if (load.loaded) return;
  if (load.thread.joinable()) {
    load.thread.join();
  } else {
    FcInit();
  }
  load.loaded = true;
}

std::recursive_mutex& TextEngineMutex() {
  static std::recursive_mutex* const mu = new std::recursive_mutex();
  return *mu;
}

PangoContext* EnginePangoContext(bool antialias) {
  // Never destroyed: layouts and fonts made from it may be released during
  // static destruction.
  static TextEngine* const engine = new TextEngine();
  return engine->Get(antialias);
}

bool SameFamilyName(const char* a, const char* b) {
  for (;;) {
    while (*a == ' ') ++a;
    while (*b == ' ') ++b;
    if (g_ascii_tolower(*a) != g_ascii_tolower(*b)) return false;
    if (*a == 0) return true;
    ++a;
    ++b;
  }
}

}  // namespace kestg_internal

kestfont::FontFace::Description::~Description() {
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  desc.reset();
}

kestfont::TrivialTextLayout::Laid::~Laid() {
  kestg_internal::TextEngineLock lock(kestg_internal::TextEngineMutex());
  pieces.clear();
}
