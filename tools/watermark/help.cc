/*
 * Holds the tool's help and version texts. HelpText returns a fixed text for each command and the
 * general usage otherwise. The view options and exit status paragraphs are preprocessor string
 * pieces, spliced by adjacent-literal concatenation into the command texts that use them and
 * undefined before the functions. VersionText combines the compiled-in version with the plug-in
 * path that PluginPath finds.
 */
#include "tools/watermark/help.h"

#include "tools/watermark/locate.h"

namespace wmtool {
namespace {

// Expands to a single string literal so it can sit between other literals. It is used by the
// render, models and fill texts, whose commands draw a view. Migrate, lint and stamp do not use
// it.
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

// Ends the general, render, models, fill, migrate and stamp texts. Lint writes its own exit
// status, because there 1 means findings rather than a broken command.
#define WM_EXIT_STATUS                                                 \
  "Exit status: 0 on success; 2 for a problem you can fix (a bad\n"    \
  "option, a file or URL that cannot be read, an output that cannot\n" \
  "be written), with one line on standard error; 1 when the command\n" \
  "itself cannot work (its plug-in is missing or broken).\n"

// Returned for Command::kNone and for any value HelpText does not list. It names each command with
// its arguments and ends with the shared exit status.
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
    "  stamp   DEFINITION INPUT... [-o OUT | --out-dir DIR | --in-place]\n"
    "          put the watermark on PDF documents and PNG or JPEG pictures\n"
    "\n"
    "DEFINITION is a path, an http(s) URL, or - for standard input; without\n"
    "one, render and models use the bundled example. 'watermark COMMAND\n"
    "--help' tells more.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version and the plug-in in use\n"
    "\n" WM_EXIT_STATUS;

// The formats named here are chosen by the output's ending. --format covers outputs whose name
// cannot tell, such as standard output.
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
    "  -o, --output OUT     the output file; - for standard output\n"
    "  --format FORMAT      png, pdf or svg: the format of an output whose\n"
    "                       name does not tell it (-o -)\n"
    "  --transparent        no white page under the drawing: a PNG keeps\n"
    "                       alpha, a PDF or SVG has no page fill, so the\n"
    "                       output can be laid over other pages\n"
    "\n" WM_VIEW_OPTIONS "\n" WM_EXIT_STATUS;

// Lists the fields of the JSON object that the models command prints, so the text needs to change
// along with that output.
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

// States where the component's own temporary file goes when -o is absent, matching the branch in
// RunFill that keeps that file.
constexpr char kFillHelp[] =
    "Usage: watermark fill DEFINITION [VIEW OPTIONS] [-o OUT]\n"
    "\n"
    "Writes the definition of the page that the view shows, with every text\n"
    "variable and property reference filled in as the viewer would, to OUT.\n"
    "Without -o the component writes its own temporary file (zel_wm*.ini in\n"
    "$TMPDIR or /tmp), which is kept. Prints the path written.\n"
    "\n"
    "  -o, --output OUT     the output file; - for standard output\n"
    "\n" WM_VIEW_OPTIONS "\n" WM_EXIT_STATUS;

// Takes no view options: migrate only reads and writes back the definition, and draws nothing.
constexpr char kMigrateHelp[] =
    "Usage: watermark migrate DEFINITION [-o OUT]\n"
    "\n"
    "Reads the definition into the component's data model and writes it\n"
    "back: version 2, version-1 keys converted into their present form,\n"
    "sections and keys in byte order, primitives renumbered from 1. Image\n"
    "references are written as they stand. Without -o the result goes to\n"
    "standard output; with -o the path written is printed.\n"
    "\n"
    "  -o, --output OUT     the output file; - for standard output\n"
    "\n" WM_EXIT_STATUS;

// Carries its own exit status paragraph, in which 1 means at least one finding.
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

// Lists only the view options that stamping accepts, since the pages and pictures supply size and
// content. It adds options for output placement, JPEG quality and parallel jobs.
constexpr char kStampHelp[] =
    "Usage: watermark stamp DEFINITION INPUT... [-o OUT | --out-dir DIR |\n"
    "                       --in-place] [OPTIONS]\n"
    "\n"
    "Puts the watermark on each INPUT as the viewer prints it:\n"
    "- a PDF document gets the definition's document page on every page,\n"
    "  drawn at that page's size (its crop box, upright as the page is\n"
    "  shown) as vector content over the page, or under it when the\n"
    "  definition prints the watermark first (wmprintfirst). The document\n"
    "  is otherwise kept as it is: text, links, forms, outlines, metadata.\n"
    "  Encrypted documents are refused.\n"
    "- a PNG or JPEG picture gets the definition's image page, with the\n"
    "  picture as the view's content, at the picture's size and resolution\n"
    "  (96 dpi, or --dpi, when it states none); the output has the input's\n"
    "  format, and a PNG keeps its transparency.\n"
    "{filename} is the input's file name. Inputs are stamped in parallel;\n"
    "on a terminal a progress line shows on standard error. Each output is\n"
    "written whole or not at all, and its path printed; an input that fails\n"
    "leaves no output, and the others go on.\n"
    "\n"
    "Outputs, one of (default: NAME-stamped.EXT beside each input):\n"
    "  -o, --output OUT     the output of the one INPUT; - for standard\n"
    "                       output\n"
    "  --out-dir DIR        each output in DIR, under its input's name\n"
    "  --in-place           each input replaced by its output\n"
    "\n"
    "Options:\n"
    "  --quality N          JPEG quality from 1 to 100 (default 90)\n"
    "  --jobs N             inputs stamped at once (default: one per core)\n"
    "  --dpi N              the resolution of PDF pages, and of pictures\n"
    "                       that state none (default 96)\n"
    "  --user NAME          the user name (default: the login name)\n"
    "  --time YYYY-MM-DDTHH:MM:SS\n"
    "                       a fixed local clock (default: now)\n"
    "  --units ABBR         active length units: mm, cm, m, in, ft, or none\n"
    "  --pref NAME=true|false  show_when_viewing or show_when_printing\n"
    "\n" WM_EXIT_STATUS;

#undef WM_VIEW_OPTIONS
#undef WM_EXIT_STATUS

}  // namespace

// Each listed command returns its own text. kNone breaks out of the switch, and any value outside
// the cases also reaches the final return, so the general text is the fallback.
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
    case Command::kStamp:
      return kStampHelp;
    case Command::kNone:
      break;
  }
  return kGeneralHelp;
}

// WM_VERSION is joined onto a std::string, so it must be something that can be appended to one. An
// empty plug-in path is shown as "(not found)".
std::string VersionText() {
  const std::string plugin = PluginPath();
  return std::string("watermark ") + WM_VERSION +
         "\nplug-in: " + (plugin.empty() ? "(not found)" : plugin) + "\n";
}

}  // namespace wmtool
