// RAII owners for the C handles of cairo, Pango, GLib and fontconfig. Every
// handle the library makes is held in one of these; nothing else calls a
// destroy or unref function.
#ifndef KESTG_SRC_GRAPHICS_HANDLES_H_
#define KESTG_SRC_GRAPHICS_HANDLES_H_

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib-object.h>
#include <pango/pangocairo.h>

#include <memory>

namespace kestg_internal {

template <class T, void (*Destroy)(T*)>
struct HandleDeleter {
  void operator()(T* p) const noexcept {
    if (p != nullptr) Destroy(p);
  }
};

template <class T, void (*Destroy)(T*)>
using Handle = std::unique_ptr<T, HandleDeleter<T, Destroy>>;

using CairoSurface = Handle<cairo_surface_t, cairo_surface_destroy>;
using Cairo = Handle<cairo_t, cairo_destroy>;
using CairoPath = Handle<cairo_path_t, cairo_path_destroy>;
using CairoFontOptions =
    Handle<cairo_font_options_t, cairo_font_options_destroy>;
using CairoPattern = Handle<cairo_pattern_t, cairo_pattern_destroy>;
using PangoFontDescriptionHandle =
    Handle<PangoFontDescription, pango_font_description_free>;
using PangoAttrListHandle = Handle<PangoAttrList, pango_attr_list_unref>;
using FcPatternHandle = Handle<FcPattern, FcPatternDestroy>;

// A counted GObject (PangoContext, PangoLayout, PangoFontMap): the holder
// owns one reference.
template <class T>
struct GObjectDeleter {
  void operator()(T* p) const noexcept {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using GObjectHandle = std::unique_ptr<T, GObjectDeleter<T>>;

using PangoContextHandle = GObjectHandle<PangoContext>;
using PangoLayoutHandle = GObjectHandle<PangoLayout>;
using PangoFontMapHandle = GObjectHandle<PangoFontMap>;

}  // namespace kestg_internal

#endif  // KESTG_SRC_GRAPHICS_HANDLES_H_
