#ifndef TOOLS_WATERMARK_SESSION_VIEW_OPTIONS_H_
#define TOOLS_WATERMARK_SESSION_VIEW_OPTIONS_H_

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/watermark/session/scene_table.h"

namespace wmtool {

// A width and a height in pixels.
struct Size {
  unsigned width = 0;
  unsigned height = 0;
};

// The largest page side accepted by --size and --print-area; the platform
// may still refuse a page (a raster page has a smaller limit).
inline constexpr unsigned kMaxSide = 1u << 17;

// What the viewer shows and how it draws it: the view options of render,
// models and fill. Every field has the value the command uses when the
// option is not given.
struct ViewOptions {
  const SceneKind* scene = DefaultSceneKind();  // never null
  Size size{1920, 1080};
  float dpi = 96.0f;
  bool print = false;
  std::optional<Size> print_area;  // the page when printing; else `size`
  unsigned print_offset_x = 0;
  unsigned print_offset_y = 0;
  bool has_print_offset = false;

  std::optional<std::string> user;       // else the login name
  std::optional<std::time_t> time;       // a fixed clock; else now
  std::optional<std::string> file;       // the displayed file's name
  std::optional<unsigned char> units;    // a kgeom::LengthUnit value
  std::optional<std::string> component;  // the model instance's name
  std::optional<std::string> root;       // its tree's root
  std::optional<std::string> path;       // the instance's path
  std::vector<std::string> properties;   // "name=value", in order
  std::vector<std::pair<std::string, bool>> preferences;  // full keys
  std::string background;  // an image scene's picture

  // True when any of the model-instance options was given.
  bool HasModelOptions() const {
    return component || root || path || !properties.empty();
  }
};

// Checks that --print-area and --print-offset are given only to a draw
// that prints (`printing`: --print, or a PDF output). Returns false with a
// one-line reason otherwise.
[[nodiscard]] bool CheckPrintOptions(const ViewOptions& view, bool printing,
                                     std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_VIEW_OPTIONS_H_
