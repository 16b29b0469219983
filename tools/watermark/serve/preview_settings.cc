/*
 * Turns a preview page's query into PreviewSettings over the command line's view options. It
 * checks each value's length, form and range, and drops what the chosen scene does not show. It
 * also derives the keys that tell which draws share a session or a picture, and the shape texts
 * the page offers and starts with.
 */
#include "tools/watermark/serve/preview_settings.h"

#include <cmath>
#include <optional>

#include "kcore/time.h"

namespace wmtool {
namespace {

// The longest text a picker sends, and the most properties.
constexpr size_t kMaxText = 1024;
constexpr size_t kMaxProperties = 64;

// `shape` as ParsePageShape reads it back: the same size, resolution and
// printable area.
std::string ShapeText(const PageShape& shape) {
  // Example: a 1920 by 1080 screen shape at 96 dpi gives "1920x1080@96"; a print shape gets a
  // "print:" prefix, and the dpi is rounded to a whole number.
  return std::string(shape.print ? "print:" : "") +
         std::to_string(shape.width) + "x" + std::to_string(shape.height) +
         "@" + std::to_string(std::lround(shape.dpi));
}

}  // namespace

// A screen page takes only size and dpi from the shape, with no printable area or offset.
kestk::PageSetup PreviewSettings::PageOf(PreviewSide side) const {
  if (side == PreviewSide::kPrint) return shape.GetPageSetup();
  kestk::PageSetup page;
  page.width = shape.width;
  page.height = shape.height;
  page.dpi = shape.dpi;
  return page;
}

std::string PreviewSettings::SessionKey() const {
  // Fields apart by a byte no picker sends.
  std::string key = view.scene->name;
  // Every field is added even when empty, so an unset user still takes its place and the fields
  // after it cannot shift into its slot.
  const auto add = [&key](const std::string& field) {
    key += '\x1f';
    key += field;
  };
  add(view.user.value_or(""));
  add(view.time ? std::to_string(*view.time) : "");
  // The "=" tells a file given as an empty text from no file at all.
  add(view.file ? "=" + *view.file : "");
  for (const std::string& property : view.properties) add(property);
  return key;
}

std::string PreviewSettings::PictureKey(PreviewSide side) const {
  // The session key comes first, so pictures of one session share a prefix; guides add a field
  // only when on.
  return SessionKey() + '\x1e' + shape_text +
         (side == PreviewSide::kPrint ? "\x1eprint" : "\x1escreen") +
         (guides ? "\x1eguides" : "");
}

std::string DefaultShapeText(const ViewOptions& view) {
  return std::to_string(view.size.width) + "x" +
         std::to_string(view.size.height) + "@" +
         std::to_string(std::lround(view.dpi));
}

std::vector<std::pair<std::string, std::string>> OfferedShapes() {
  std::vector<std::pair<std::string, std::string>> shapes;
  for (const PageShape& shape : DefaultPageShapes()) {
    shapes.emplace_back(ShapeText(shape), shape.name);
  }
  return shapes;
}

// Works on a copy and writes *settings only on success, so a refused query leaves the caller's
// settings untouched.
bool ReadPreviewSettings(const http::Request& request, const ViewOptions& base,
                         PreviewSettings* settings, std::string* error) {
  PreviewSettings read;
  read.view = base;
  for (const auto& arg : request.query) {
    // Every query value is checked for length first, whether this function reads it or not.
    if (arg.second.size() > kMaxText) {
      *error =
          arg.first + ": longer than " + std::to_string(kMaxText) + " bytes";
      return false;
    }
  }
  if (const std::optional<std::string> scene = request.Query("scene")) {
    const SceneKind* kind = FindSceneKind(*scene);
    if (!kind) {
      *error = "scene: '" + *scene + "' is not one of " + SceneKindNames();
      return false;
    }
    read.view.scene = kind;
  }
  // Without "shape", the command line's own shape is read back through ParsePageShape like any
  // other.
  read.shape_text = request.Query("shape").value_or(DefaultShapeText(base));
  const std::optional<PageShape> shape = ParsePageShape(read.shape_text);
  if (!shape || shape->width > kMaxPreviewSide ||
      shape->height > kMaxPreviewSide || shape->dpi > kMaxPreviewDpi) {
    *error = "shape: '" + read.shape_text +
             "' is not a page shape of at most " +
             std::to_string(kMaxPreviewSide) + " pixels a side at up to " +
             std::to_string(std::lround(kMaxPreviewDpi)) + " dpi";
    return false;
  }
  read.shape = *shape;
  if (const std::optional<std::string> user = request.Query("user")) {
    // An empty user, like an empty time or file below, keeps the command line's value.
    if (!user->empty()) read.view.user = *user;
  }
  if (const std::optional<std::string> time = request.Query("time")) {
    if (!time->empty()) {
      const std::optional<std::time_t> t = kcore::Time::ParseLocal(*time);
      if (!t) {
        *error = "time: '" + *time + "' is not YYYY-MM-DDTHH:MM:SS";
        return false;
      }
      read.view.time = t;
    }
  }
  if (const std::optional<std::string> file = request.Query("file")) {
    if (!file->empty()) read.view.file = *file;
  }
  const std::vector<std::string> properties = request.QueryAll("prop");
  if (!properties.empty()) {
    if (properties.size() > kMaxProperties) {
      *error =
          "prop: more than " + std::to_string(kMaxProperties) + " properties";
      return false;
    }
    // Given properties replace the command line's. Empty ones are skipped, so a query with only
    // "prop=" clears them all.
    read.view.properties.clear();
    for (const std::string& property : properties) {
      if (property.empty()) continue;
      if (property.find('=') == std::string::npos) {
        *error = "prop: '" + property + "' is not NAME=VALUE";
        return false;
      }
      read.view.properties.push_back(property);
    }
  }
  // Only "1" turns guides on; any other value, or none, leaves them off.
  read.guides = request.Query("guides").value_or("") == "1";
  // What the scene does not show is not handed to it (the session would
  // warn about it at every draw).
  if (!read.view.scene->model_instance) {
    // Cleared so the session does not warn about them at every draw; the scene's model_instance
    // decides this.
    read.view.component.reset();
    read.view.root.reset();
    read.view.path.reset();
    read.view.properties.clear();
  }
  if (!read.view.scene->picture) read.view.background.clear();
  *settings = std::move(read);
  return true;
}

}  // namespace wmtool
