#ifndef TOOLS_WATERMARK_CLI_COMMANDS_H_
#define TOOLS_WATERMARK_CLI_COMMANDS_H_

#include <string>
#include <vector>

#include "tools/watermark/cli/options.h"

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
// characters, each image that does not load, and a definition without a
// page section. Characters drawn by a fallback face are notes. Returns
// kExitLintFindings when there is a warning (or, with --strict, a note),
// else kExitOk; kExitUsage for a --shape that names no page shape.
int RunCheck(const Options& options);

// `watermark lint DEFINITION`: what the component will silently ignore or
// read otherwise than the author meant. Prints at most
// LintOptions::max_findings findings, then "FILE: … and N more findings"
// when there were more.
int RunLint(const Options& options);

// watermark stamp: puts the definition's watermark on each input (PDF
// documents, PNG and JPEG pictures; stamp/stamp_one.h says how), on up to
// --jobs worker processes at once (one per core by default), and prints
// the path of each output written. Every input is planned before any is
// stamped (stamp/stamp_plan.h): a problem found then stamps nothing. An
// input that fails later leaves no output and the others go on. Returns
// kExitOk when every input was stamped; else kExitInternal when any failed
// for the command's own reasons, else kExitUsage.
int RunStamp(const Options& options);

// `watermark unstamp INPUT...`: takes the stamps of ours off PDF documents
// (stamp/stamp_one.h says how), planned and run as stamp's inputs are.
int RunUnstamp(const Options& options);
// Draws the definition once and prints, for every mark of the page shown,
// what placed it (explain/explain.h): as text, or as JSON with --json.
int RunExplain(const Options& options);

// Serves a live preview of the definition on a local web server until
// interrupted (or idle for --idle-exit minutes): serve/serve_command.cc.
int RunServe(const Options& options);

// Serves stamping over HTTP until SIGTERM or SIGINT: documents posted
// to it stamped with the definitions of a folder, in a pool of worker
// processes (serve_stamp/serve_stamp_command.cc).
int RunServeStamp(const Options& options);

// What a command does with a DEFINITION.
enum class DefinitionUse {
  kOptional,  // without one it uses the bundled example
  kRequired,
  kNone,  // it takes none: every argument is an INPUT
};

// One command of `watermark`: what parses, runs and explains it. The
// options it accepts are the rows of option_table.h that name it.
struct CommandInfo {
  Command command;
  const char* name;
  DefinitionUse definition;
  // True when it takes one INPUT or more after the DEFINITION.
  bool takes_inputs;
  // True when it lays out or draws texts: the font configuration then
  // starts loading as the command starts, alongside its other work.
  bool uses_fonts;
  // Its line in the general help: the arguments after the name, and what
  // it does (each further line after '\n').
  const char* synopsis;
  const char* summary;
  // Its --help up to the options: usage and description.
  const char* about;
  // The heading of each part of its --help that lists options
  // (option_table.h's HelpSection), above them; "" for none.
  const char* outputs_heading;
  const char* settings_heading;
  // The end of its --help; nullptr for the exit status that every command
  // shares.
  const char* exit_status;
  int (*run)(const Options& options);
};

// Every command, in the order the general help lists them.
const std::vector<CommandInfo>& CommandInfos();

// The command named `name`; nullptr for none.
const CommandInfo* FindCommand(const std::string& name);

// The row of `command`; nullptr for Command::kNone.
const CommandInfo* InfoOf(Command command);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CLI_COMMANDS_H_
