#ifndef TOOLS_WATERMARK_OPTIONS_H_
#define TOOLS_WATERMARK_OPTIONS_H_

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wmtool {

// The commands of `watermark`.
enum class Command {
  kNone,  // only --help or --version
  kRender,
  kModels,
  kFill,
  kMigrate,
  kLint,
  kStamp,
  kCheck,
  kExplain,
  kServe,
};

// The bit of `command` in a set of commands.
constexpr unsigned CommandBit(Command command) {
  return 1u << static_cast<unsigned>(command);
}

// The kinds of scene a view can show, as --scene names them.
enum class SceneKind {
  kModel,           // "model": a 3D model, with a model instance
  kDrawing,         // "drawing": a 2D drawing of its own
  kDrawingCompare,  // "drawing-compare": two drawings compared
  kModelDrawing,    // "model-drawing": a drawing made from a 3D model
  kImage,           // "image": a raster image
  kImageCompare,    // "image-compare": two images compared
  kDocument,        // "document": a document's pages
  kEcad,            // "ecad": the electronic-design scene of class 75
  kEcad2,           // "ecad2": the electronic-design scene of class 76
};

// The --scene name of `kind`.
const char* SceneKindName(SceneKind kind);
// Every --scene name, in order, separated by ", ".
std::string SceneKindNames();
// The kind named `name`; empty for an unknown name.
std::optional<SceneKind> SceneKindFromName(const std::string& name);
// True for the kinds whose scene shows a model instance.
bool HasModelInstance(SceneKind kind);
// True for the kinds whose scene shows a picture (--background).
bool ShowsPicture(SceneKind kind);

// A width and a height in pixels.
struct Size {
  unsigned width = 0;
  unsigned height = 0;
};

// What the viewer shows and how it draws it: the view options of render,
// models and fill. Every field has the value the command uses when the
// option is not given.
struct ViewOptions {
  SceneKind scene = SceneKind::kDrawing;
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

// The output formats that --format names, for an output without a name
// to tell it ("-o -").
enum class OutputFormat { kNone, kPng, kPdf, kSvg };

// What stamp is given besides the view options.
struct StampOptions {
  std::vector<std::string> inputs;  // in order
  std::string out_dir;              // --out-dir; empty when not given
  bool in_place = false;            // --in-place
  int quality = 0;                  // --quality of a JPEG; 0: the input's
  unsigned jobs = 0;                // --jobs; 0: one per core
};

// What serve is given besides the view options.
struct ServeOptions {
  unsigned port = 0;                 // --port; 0: a free one
  std::string listen = "127.0.0.1";  // --listen
  unsigned idle_exit_minutes = 0;    // --idle-exit; 0: never
};

// The parsed command line.
struct Options {
  Command command = Command::kNone;
  bool help = false;         // --help: the help of the command (or general)
  bool version = false;      // --version (only without a command)
  std::string definition;    // as given ("-": standard input); empty when none
  std::string output;        // -o ("-": standard output); empty when not given
  bool transparent = false;  // render --transparent
  bool guides = false;       // render --guides
  OutputFormat format = OutputFormat::kNone;  // render --format
  bool json = false;                          // explain --json
  ViewOptions view;
  StampOptions stamp;
  ServeOptions serve;
  std::vector<std::string> shapes;  // check --shape, in order
};

// The largest --jobs.
inline constexpr unsigned kMaxJobs = 256;

// The preference key that --pref `name` sets: "show_when_viewing" and
// "show_when_printing" alone or under "General/Watermarks/". Empty for any
// other name.
std::string PreferenceKey(const std::string& name);

// Checks that --print-area and --print-offset are given only to a draw
// that prints (`printing`: --print, or a PDF output). Returns false with a
// one-line reason otherwise.
bool CheckPrintOptions(const ViewOptions& view, bool printing,
                       std::string* error);

// Value parsers, shared with the tests. Each returns false, leaving the
// output unchanged, for text that is not exactly of its form.
//
// A decimal number without sign from 0 to `max`.
bool ParseUnsigned(const std::string& text, unsigned max, unsigned* value);
// "WxH" with two decimal numbers from 1 to kMaxSide.
bool ParseSize(const std::string& text, Size* size);
// "X,Y" with two decimal numbers from 0 to kMaxSide.
bool ParseOffset(const std::string& text, unsigned* x, unsigned* y);
// A decimal number from 1 to 19200.
bool ParseDpi(const std::string& text, float* dpi);
// "true" or "false".
bool ParseBool(const std::string& text, bool* value);

// The largest page side accepted by --size and --print-area; the platform
// may still refuse a page (a raster page has a smaller limit).
inline constexpr unsigned kMaxSide = 1u << 17;

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_OPTIONS_H_
