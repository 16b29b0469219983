#ifndef TOOLS_WATERMARK_COMMANDS_H_
#define TOOLS_WATERMARK_COMMANDS_H_

#include "tools/watermark/options.h"

namespace wmtool {

// The commands of `watermark`, each run with the parsed command line. Each
// returns the exit status (status.h): kExitOk, else kExitUsage or
// kExitInternal after one line on standard error. None leaves a partial
// output file behind.

// Draws the definition (or the bundled example) once, for the screen into
// a PNG file or for paper into a PDF file, or for either into an SVG file,
// and prints the path written.
int RunRender(const Options& options);

// Draws the definition (or the bundled example) once and prints the markup
// and its models as JSON (models_json.h).
int RunModels(const Options& options);

// Writes the shown page's definition with its texts filled in: to -o, or
// else to the component's own temporary file, which is kept; prints the
// path written.
int RunFill(const Options& options);

// Reads the definition into the data model and writes it back (version 2,
// legacy keys converted, sections and keys in byte order): to -o, or else
// to standard output. Image references are written as they stand.
int RunMigrate(const Options& options);

// Lays every page section of the definition out on the page shapes of
// --shape (else DefaultPageShapes) as the viewer draws it, and prints, as
// lint does, each mark that leaves the page or the printable area, is cut
// by it or overlaps another, each text whose font is replaced or lacks
// characters, and each image that does not load. Returns kExitOk when there
// is nothing to say, kExitLintFindings when there is.
int RunCheck(const Options& options);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_COMMANDS_H_
