#include "tools/watermark/help.h"

#include "tools/watermark/locate.h"

namespace wmtool {
namespace {

#define WM_VIEW_OPTIONS                                                        \
  "View options:\n"                                                            \
  "  --scene KIND         what the view shows (default drawing):\n"            \
  "                         model            a 3D model (model instance)\n"    \
  "                         drawing          a 2D drawing\n"                   \
  "                         drawing-compare  two drawings compared\n"          \
  "                         model-drawing    a drawing made from a 3D model\n" \
  "                                          (model instance)\n"               \
  "                         image            a raster image\n"                 \
  "                         image-compare    two images compared\n"            \
  "                         document         a document\n"                     \
  "                         ecad             electronic design (class 75)\n"   \
  "                         ecad2            electronic design (class 76)\n"   \
  "  --size WxH           page size in pixels (default 1920x1080)\n"           \
  "  --dpi N              resolution in dots per inch (default 96)\n"          \
  "  --print              draw the print path\n"                               \
  "  --print-area WxH     printable area in pixels (default: --size)\n"        \
  "  --print-offset X,Y   the area's offset from the paper's corner\n"         \
  "  --user NAME          the user name (default: the login name)\n"           \
  "  --time YYYY-MM-DDTHH:MM:SS\n"                                             \
  "                       a fixed local clock (default: now)\n"                \
  "  --file NAME          the displayed file's name (default: none; for\n"     \
  "                       image scenes the --background's file name)\n"        \
  "  --units ABBR         active length units: mm, cm, m, in, ft, or none\n"   \
  "  --component NAME     the model instance's component (default Model)\n"    \
  "  --root NAME          the root of its tree (default: the instance)\n"      \
  "  --path PATH          the instance's path\n"                               \
  "  --property NAME=VALUE  a property of its component (repeatable,\n"        \
  "                       kept in order)\n"                                    \
  "  --pref NAME=true|false  show_when_viewing or show_when_printing\n"        \
  "                       (also as General/Watermarks/NAME)\n"                 \
  "  --background IMAGE   the picture of an image scene (path or URL)\n"

#define WM_EXIT_STATUS                                                 \
  "Exit status: 0 on success; 2 for a problem you can fix (a bad\n"    \
  "option, a file or URL that cannot be read, an output that cannot\n" \
  "be written), with one line on standard error; 1 when the command\n" \
  "itself cannot work (its plug-in is missing or broken).\n"

constexpr char kGeneralHelp[] =
    "Usage: watermark COMMAND [ARGUMENTS]\n"
    "\n"
    "Shows and checks watermark definitions exactly as the viewer's\n"
    "watermark component reads and draws them.\n"
    "\n"
    "Commands:\n"
    "  render  [DEFINITION] [VIEW OPTIONS] [-o OUT]\n"
    "          draw it into OUT: .png (screen), .pdf (print) or .svg;\n"
    "          default preview.png\n"
    "  models  [DEFINITION] [VIEW OPTIONS]\n"
    "          the markup and its models after one draw, as JSON\n"
    "  fill    DEFINITION [VIEW OPTIONS] [-o OUT]\n"
    "          the shown page's definition with its texts filled in\n"
    "  migrate DEFINITION [-o OUT]\n"
    "          the definition read and written back: version 2, legacy\n"
    "          keys converted, sections and keys in byte order\n"
    "  lint    DEFINITION\n"
    "          what the component will silently ignore or read otherwise\n"
    "          than the author meant\n"
    "\n"
    "DEFINITION is a path or an http(s) URL; without one, render and models\n"
    "use the bundled example. 'watermark COMMAND --help' tells more.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version and the plug-in in use\n"
    "\n" WM_EXIT_STATUS;

constexpr char kRenderHelp[] =
    "Usage: watermark render [DEFINITION] [VIEW OPTIONS] [-o OUT]\n"
    "\n"
    "Draws the view with its watermark once and writes it to OUT, whose\n"
    "ending chooses the format: .png (the screen, or the printed page with\n"
    "--print), .pdf (the printed page) or .svg (the screen, or the printed\n"
    "page with --print). Default OUT: preview.png. Drawing waits until\n"
    "every image of the page has loaded or failed. Prints the path written.\n"
    "Without DEFINITION the bundled example is drawn.\n"
    "\n"
    "  -o, --output OUT     the output file\n"
    "\n" WM_VIEW_OPTIONS "\n" WM_EXIT_STATUS;

constexpr char kModelsHelp[] =
    "Usage: watermark models [DEFINITION] [VIEW OPTIONS]\n"
    "\n"
    "Draws the view once (the print path with --print) and prints one JSON\n"
    "object: \"page\" (the section name of the page shown), \"visible\"\n"
    "(shown on screen), \"prints\", \"plane\" (0 under the scene's content,\n"
    "2 over it), \"surface\" (width, height, dpi, printing) and \"models\" in\n"
    "container order. A text model has \"text\" (filled in), \"x\" and \"y\"\n"
    "(the centre of its block, y upwards), \"alignment\", \"extent\" [width,\n"
    "height] and \"font\" (name, size, bold, italic, underline, strikeout,\n"
    "angle in radians, hollow, color [r, g, b, a]). An image model has\n"
    "\"url\", \"x\" and \"y\" (its centre), \"width\", \"height\" and "
    "\"pixels\"\n"
    "[width, height] of the loaded picture. Drawing waits until every image\n"
    "of the page has loaded or failed.\n"
    "Without DEFINITION the bundled example is used.\n"
    "\n" WM_VIEW_OPTIONS "\n" WM_EXIT_STATUS;

constexpr char kFillHelp[] =
    "Usage: watermark fill DEFINITION [VIEW OPTIONS] [-o OUT]\n"
    "\n"
    "Writes the definition of the page that the view shows, with every text\n"
    "variable and property reference filled in as the viewer would, to OUT.\n"
    "Without -o the component writes its own temporary file (zel_wm*.ini in\n"
    "$TMPDIR or /tmp), which is kept. Prints the path written.\n"
    "\n"
    "  -o, --output OUT     the output file\n"
    "\n" WM_VIEW_OPTIONS "\n" WM_EXIT_STATUS;

constexpr char kMigrateHelp[] =
    "Usage: watermark migrate DEFINITION [-o OUT]\n"
    "\n"
    "Reads the definition into the component's data model and writes it\n"
    "back: version 2, version-1 keys converted into their present form,\n"
    "sections and keys in byte order, primitives renumbered from 1. Image\n"
    "references are written as they stand. Without -o the result goes to\n"
    "standard output; with -o the path written is printed.\n"
    "\n"
    "  -o, --output OUT     the output file\n"
    "\n" WM_EXIT_STATUS;

constexpr char kLintHelp[] =
    "Usage: watermark lint DEFINITION\n"
    "\n"
    "Reports what the component will silently ignore in the definition, or\n"
    "read otherwise than its author meant, one finding per line on standard\n"
    "output as FILE:LINE: warning: MESSAGE. Image references are resolved\n"
    "against the definition's folder and loaded, as the viewer would.\n"
    "\n"
    "Exit status: 0 when there is no finding, 1 when there is any; 2 for a\n"
    "problem you can fix (a file or URL that cannot be read), with one line\n"
    "on standard error.\n";

#undef WM_VIEW_OPTIONS
#undef WM_EXIT_STATUS

}  // namespace

const char* HelpText(Command command) {
  switch (command) {
    case Command::kRender:
      return kRenderHelp;
    case Command::kModels:
      return kModelsHelp;
    case Command::kFill:
      return kFillHelp;
    case Command::kMigrate:
      return kMigrateHelp;
    case Command::kLint:
      return kLintHelp;
    case Command::kNone:
      break;
  }
  return kGeneralHelp;
}

std::string VersionText() {
  const std::string plugin = PluginPath();
  return std::string("watermark ") + WM_VERSION +
         "\nplug-in: " + (plugin.empty() ? "(not found)" : plugin) + "\n";
}

}  // namespace wmtool
