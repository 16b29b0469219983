#ifndef TOOLS_WATERMARK_SERVE_PREVIEW_SETTINGS_H_
#define TOOLS_WATERMARK_SERVE_PREVIEW_SETTINGS_H_

#include <string>
#include <vector>

#include "kestk/view_render.h"
#include "tools/watermark/check/page_shape.h"
#include "tools/watermark/cli/options.h"
#include "tools/watermark/http/http_message.h"

namespace wmtool {

// The largest page the preview draws: a page shape of its page may name
// any size, and each picture is held in memory while it is drawn.
inline constexpr unsigned kMaxPreviewSide = 8192;
inline constexpr float kMaxPreviewDpi = 1200.0f;

// The two pictures of the preview.
enum class PreviewSide { kScreen, kPrint };

// What the page's pickers ask for: the view (the command line's view
// options, with the scene, the user, the time, the displayed file and the
// properties the page picked) and the page shape both sides are drawn on.
struct PreviewSettings {
  ViewOptions view;
  PageShape shape;
  std::string shape_text;  // as ParsePageShape reads it
  bool guides = false;

  // The page of `side` on this shape: the screen is the whole shape; the
  // print side is the printable area of a sheet (with its offset), or the
  // whole of a screen shape.
  kestk::PageSetup PageOf(PreviewSide side) const;
  // What the session of these settings depends on (the view): equal keys
  // draw from one session.
  std::string SessionKey() const;
  // What one picture depends on.
  std::string PictureKey(PreviewSide side) const;
};

// The page shape the command line names: --size at --dpi on a screen.
std::string DefaultShapeText(const ViewOptions& view);

// The shapes the page offers: those check sweeps, as {text, name}.
std::vector<std::pair<std::string, std::string>> OfferedShapes();

// Reads the settings of a request's query over `base` (the command line's
// view options, whose user is never empty): "scene" (a --scene name),
// "shape" (ParsePageShape's form, at most kMaxPreviewSide pixels a side
// and kMaxPreviewDpi), "user", "time" (YYYY-MM-DDTHH:MM:SS; empty: the
// command line's), "file", "prop" (NAME=VALUE, repeatable: replaces the
// command line's properties when given), "guides" ("1"). Returns false
// with a one-line reason in `error` for a value it cannot take.
bool ReadPreviewSettings(const http::Request& request, const ViewOptions& base,
                         PreviewSettings* settings, std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_PREVIEW_SETTINGS_H_
