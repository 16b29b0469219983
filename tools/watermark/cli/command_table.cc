// The commands of `watermark`: names, help and runners.

#include <iterator>
#include <string>
#include <vector>

#include "tools/watermark/cli/commands.h"

namespace wmtool {
namespace {

// A new command is one row here, its runner declared in commands.h, and a
// row in option_table.cc for each option of its own.
const CommandInfo kCommands[] = {
    {Command::kRender, "render", DefinitionUse::kOptional, false, true,
     "[DEFINITION] [VIEW OPTIONS] [-o OUT]",
     "draw it into OUT: .png (screen), .pdf (print) or .svg;\n"
     "default preview.png",
     "Usage: watermark render [DEFINITION] [VIEW OPTIONS] [-o OUT]\n"
     "\n"
     "Draws the view with its watermark once and writes it to OUT, whose\n"
     "ending chooses the format: .png (the screen, or the printed page with\n"
     "--print), .pdf (the printed page) or .svg (the screen, or the printed\n"
     "page with --print). Default OUT: preview.png. Drawing waits until\n"
     "every image of the page has loaded or failed. Prints the path written.\n"
     "Without DEFINITION the bundled example is drawn.\n",
     "", "View options:", nullptr, RunRender},
    {Command::kModels, "models", DefinitionUse::kOptional, false, true,
     "[DEFINITION] [VIEW OPTIONS]",
     "the markup and its models after one draw, as JSON",
     "Usage: watermark models [DEFINITION] [VIEW OPTIONS]\n"
     "\n"
     "Draws the view once (the print path with --print) and prints one JSON\n"
     "object: \"page\" (the section name of the page shown), \"visible\"\n"
     "(shown on screen), \"prints\", \"plane\" (0 under the scene's content,\n"
     "2 over it), \"surface\" (width, height, dpi, printing) and \"models\" "
     "in\n"
     "container order. A text model has \"text\" (filled in), \"x\" and \"y\"\n"
     "(the centre of its block, y upwards), \"alignment\", \"extent\" [width,\n"
     "height] and \"font\" (name, size, bold, italic, underline, strikeout,\n"
     "angle in radians, hollow, color [r, g, b, a]). An image model has\n"
     "\"url\", \"x\" and \"y\" (its centre), \"width\", \"height\" and "
     "\"pixels\"\n"
     "[width, height] of the loaded picture. Drawing waits until every image\n"
     "of the page has loaded or failed.\n"
     "Without DEFINITION the bundled example is used.\n",
     "", "View options:", nullptr, RunModels},
    {Command::kFill, "fill", DefinitionUse::kRequired, false, false,
     "DEFINITION [VIEW OPTIONS] [-o OUT]",
     "the shown page's definition with its texts filled in",
     "Usage: watermark fill DEFINITION [VIEW OPTIONS] [-o OUT]\n"
     "\n"
     "Writes the definition of the page that the view shows, with every text\n"
     "variable and property reference filled in as the viewer would, to OUT.\n"
     "Without -o the component writes its own temporary file (zel_wm*.ini in\n"
     "$TMPDIR or /tmp), which is kept. Prints the path written.\n",
     "", "View options:", nullptr, RunFill},
    {Command::kMigrate, "migrate", DefinitionUse::kRequired, false, false,
     "DEFINITION [-o OUT]",
     "the definition read and written back: version 2, legacy\n"
     "keys converted, sections and keys in byte order",
     "Usage: watermark migrate DEFINITION [-o OUT]\n"
     "\n"
     "Reads the definition into the component's data model and writes it\n"
     "back: version 2, version-1 keys converted into their present form,\n"
     "sections and keys in byte order, primitives renumbered from 1. Image\n"
     "references are written as they stand. Without -o the result goes to\n"
     "standard output; with -o the path written is printed.\n",
     "", "", nullptr, RunMigrate},
    {Command::kLint, "lint", DefinitionUse::kRequired, false, false,
     "DEFINITION",
     "what the component will silently ignore or read otherwise\n"
     "than the author meant",
     "Usage: watermark lint DEFINITION\n"
     "\n"
     "Reports what the component will silently ignore in the definition, or\n"
     "read otherwise than its author meant, one finding per line on standard\n"
     "output as FILE:LINE: warning: MESSAGE; a definition without a page\n"
     "section (an empty file, a file that is not text) draws nothing. Image\n"
     "references are resolved against the definition's folder and loaded,\n"
     "as the viewer would.\n",
     "", "",
     "Exit status: 0 when there is no finding, 1 when there is any; 2 for a\n"
     "problem you can fix (a file or URL that cannot be read), with one line\n"
     "on standard error.\n",
     RunLint},
    {Command::kStamp, "stamp", DefinitionUse::kRequired, true, true,
     "DEFINITION INPUT... [-o OUT | --out-dir DIR | --in-place]",
     "put the watermark on PDF documents and PNG or JPEG pictures",
     "Usage: watermark stamp DEFINITION INPUT... [-o OUT | --out-dir DIR |\n"
     "                       --in-place] [OPTIONS]\n"
     "\n"
     "Puts the watermark on each INPUT as the viewer prints it:\n"
     "- a PDF document gets the definition's document page on every page\n"
     "  (or those of --pages), drawn at that page's size (its crop box,\n"
     "  upright as the page is shown) as vector content over the page, or\n"
     "  under it when the definition prints the watermark first\n"
     "  (wmprintfirst), marked as a watermark artifact. The document is\n"
     "  otherwise kept as it is: text, links, forms, outlines, metadata,\n"
     "  encryption. A stamp of ours already there is replaced (--add keeps\n"
     "  it). A signed document is refused unless --keep-signatures or\n"
     "  --break-signatures says what to do with its signatures.\n"
     "- a PNG or JPEG picture gets the definition's image page, with the\n"
     "  picture as the view's content, at the picture's size and resolution\n"
     "  (96 dpi, or --dpi, when it states none); the output has the input's\n"
     "  format, and a PNG keeps its transparency.\n"
     "{filename} is the input's file name, {page} the page's number and\n"
     "{pages} the document's page count (1 for a picture). An INPUT of -\n"
     "is read from standard input, and written to standard output unless -o\n"
     "names a file. Inputs are stamped in parallel; on a terminal a progress\n"
     "line shows on standard error. Each output is written whole or not at\n"
     "all, and its path printed; an input that fails leaves no output, and\n"
     "the others go on.\n",
     "Outputs, one of (default: NAME-stamped.EXT beside each input):",
     "Options:", nullptr, RunStamp},
    {Command::kUnstamp, "unstamp", DefinitionUse::kNone, true, false,
     "INPUT... [-o OUT | --out-dir DIR | --in-place]",
     "take the stamps of watermark stamp off PDF documents",
     "Usage: watermark unstamp INPUT... [-o OUT | --out-dir DIR | --in-place]\n"
     "                         [OPTIONS]\n"
     "\n"
     "Takes the stamps that watermark stamp put on each PDF INPUT off again,\n"
     "and nothing else: the pages' text and content are as before the stamp.\n"
     "A stamp that kept the document's signatures comes off with the update\n"
     "it was added in, which gives back the document's bytes exactly. A\n"
     "document without a stamp of ours is written as it is, with a warning.\n"
     "Each output is written whole or not at all, and its path printed.\n",
     "Outputs, one of (default: NAME-unstamped.pdf beside each input):",
     "Options:", nullptr, RunUnstamp},
    {Command::kCheck, "check", DefinitionUse::kRequired, false, true,
     "DEFINITION [--shape SHAPE]... [OPTIONS]",
     "lay every page out on screens and paper: marks that\n"
     "leave the page or overlap, fonts, missing characters",
     "Usage: watermark check DEFINITION [--shape SHAPE]... [OPTIONS]\n"
     "\n"
     "Lays every page section of the definition out as the viewer draws it,\n"
     "on each page shape, with its texts filled in, and reports as lint does\n"
     "(FILE:LINE: warning: MESSAGE): each mark that leaves the page (on\n"
     "paper: the printable area) or is cut by its edge, and by how much; each\n"
     "mark that overlaps another; each text whose font is not installed and\n"
     "is drawn in the default face; each character that no installed font\n"
     "can draw; each image that does not load, with the loader's reason; a\n"
     "definition without a page section, which draws nothing. Characters\n"
     "that a text's font lacks and another face draws are told as notes\n"
     "(FILE:LINE: note: MESSAGE).\n",
     "", "Options:",
     "Exit status: 0 when there is no warning (notes do not count, unless\n"
     "--strict), 1 when there is any; 2 for a problem you can fix (a file or\n"
     "URL that cannot be read), with one line on standard error.\n",
     RunCheck},
    {Command::kExplain, "explain", DefinitionUse::kRequired, false, true,
     "DEFINITION [VIEW OPTIONS] [--json]",
     "how each mark got where it is: stored values, page,\n"
     "box, and the values of a text's variables",
     "Usage: watermark explain DEFINITION [VIEW OPTIONS] [--json]\n"
     "\n"
     "Draws the view once (the print path with --print) and tells, for every\n"
     "mark of the page shown, how it got where it is: the values the\n"
     "definition stores for it (unit, anchors, offset, size, rotation), the\n"
     "page's size and resolution, the margins and the available area in\n"
     "pixels, its offset in pixels, where its model was put, and the box it\n"
     "covers on the page (pixels from the top left corner). For a text also\n"
     "the text shown and the value given to each variable and property\n"
     "reference. With --json, one JSON object.\n",
     "", "View options:", nullptr, RunExplain},
    {Command::kServe, "serve", DefinitionUse::kRequired, false, true,
     "DEFINITION [--port N] [VIEW OPTIONS]",
     "a live preview in the browser, drawn again on every save",
     "Usage: watermark serve DEFINITION [--port N] [--listen ADDR]\n"
     "                       [--idle-exit MINUTES] [VIEW OPTIONS]\n"
     "\n"
     "Serves a page that shows the view on screen and as it prints, side by\n"
     "side, with pickers for the scene, the page shape, the user, the time,\n"
     "the file name and properties; the findings of lint and check beside\n"
     "the pictures, and the definition with their lines marked. Clicking a\n"
     "mark shows how it got there (as explain does). Every save of the\n"
     "definition or of a picture it uses is drawn again and pushed to the\n"
     "page. Prints the page's address, which holds a secret of this run:\n"
     "only requests that carry it are answered. Listens on 127.0.0.1 only,\n"
     "unless --listen says otherwise. Runs until interrupted.\n",
     "", "Options:", nullptr, RunServe},
    {Command::kServeStamp, "serve-stamp", DefinitionUse::kNone, false, false,
     "--definitions DIR [--listen ADDR:PORT] [OPTIONS]",
     "a stamping service over HTTP: documents posted to it\n"
     "come back stamped with their reader's name and time",
     "Usage: watermark serve-stamp --definitions DIR [--listen ADDR:PORT]\n"
     "                             [--token-file FILE] [OPTIONS]\n"
     "\n"
     "Serves the definitions of DIR over HTTP, on 127.0.0.1:8790 unless\n"
     "--listen says otherwise, until SIGTERM or SIGINT; then it stops\n"
     "accepting, finishes the requests in flight (for at most --timeout\n"
     "seconds and ten more) and exits 0.\n"
     "\n"
     "  POST /stamp/NAME   the body, a PDF document or a PNG or JPEG picture\n"
     "                     (Content-Type application/pdf, image/png or\n"
     "                     image/jpeg), stamped with DIR/NAME.ini as stamp\n"
     "                     would; the answer is the stamped document. The\n"
     "                     query gives the reader's variables as stamp's\n"
     "                     options: user, time (default: now), file,\n"
     "                     property=NAME=VALUE (repeatable), pages,\n"
     "                     keep-signatures. Or a multipart/form-data body:\n"
     "                     the document in its part 'document', the\n"
     "                     variables as a JSON object in its part\n"
     "                     'variables'.\n"
     "  GET /health        200 once a definition is loaded, else 503\n"
     "  GET /metrics       counters and gauges, Prometheus text format\n"
     "\n"
     "A definition is read again when its file changes; a new version that\n"
     "cannot be used leaves the one before in use, and says why in the log.\n"
     "Each document is stamped in a worker process of a bounded pool; one\n"
     "that crashes, hangs past --timeout or passes --worker-memory ends only\n"
     "its worker (answered 500), which is replaced. Every answer that is not\n"
     "2xx is one line of JSON. Prints the address listened on, then logs one\n"
     "line per request to standard error: its id, status, sizes and time,\n"
     "never the document, the reader's variables or the token.\n",
     "", "Options:", nullptr, RunServeStamp},
};

}  // namespace

// Returns the rows of kCommands in table order, which is the order the general help lists them and
// the order FirstWords offers suggestions in.
const std::vector<CommandInfo>& CommandInfos() {
  // A function-local static is built once, on first call, with initialisation that is thread-safe
  // since C++11, and lives for the rest of the process, so the returned reference never dangles.
  // The vector holds copies of the rows, so its elements are different objects from those in
  // kCommands.
  static const std::vector<CommandInfo> infos(std::begin(kCommands),
                                              std::end(kCommands));
  return infos;
}

// Looks a name up by exact, case-sensitive comparison, so "Render" or "render " give nullptr. The
// first row with the name wins.
const CommandInfo* FindCommand(const std::string& name) {
  // This walks kCommands directly, not the vector. A pointer from here therefore never equals the
  // address of the matching element of CommandInfos(), so rows from the two should be compared by
  // their command field, not by address. The pointer itself refers to static storage and stays
  // valid.
  for (const CommandInfo& info : kCommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// Finds the row whose command field matches, the first one if two share it. Command::kNone and any
// value without a row give nullptr, so callers must check before using the result.
const CommandInfo* InfoOf(Command command) {
  for (const CommandInfo& info : kCommands) {
    // This is a linear scan over the table's eleven rows, which is cheap enough to repeat on each
    // call; like FindCommand, it returns an element of kCommands, not of the vector.
    if (info.command == command) return &info;
  }
  return nullptr;
}

}  // namespace wmtool
