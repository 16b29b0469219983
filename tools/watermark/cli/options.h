#ifndef TOOLS_WATERMARK_CLI_OPTIONS_H_
#define TOOLS_WATERMARK_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "tools/watermark/session/view_options.h"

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
  kUnstamp,
  kServeStamp,
};

// The bit of `command` in a set of commands.
constexpr unsigned CommandBit(Command command) {
  return 1u << static_cast<unsigned>(command);
}

// The output formats that --format names, for an output without a name
// to tell it ("-o -").
enum class OutputFormat { kNone, kPng, kPdf, kSvg };

// What stamp and unstamp are given besides the view options.
struct StampOptions {
  std::vector<std::string> inputs;      // in order
  std::string out_dir;                  // --out-dir; empty when not given
  bool in_place = false;                // --in-place
  int quality = 0;                      // --quality of a JPEG; 0: the input's
  unsigned jobs = 0;                    // --jobs; 0: one per core
  std::string pages;                    // --pages, a page range; empty: all
  bool add = false;                     // --add: keep the stamps already there
  bool keep_signatures = false;         // --keep-signatures
  bool break_signatures = false;        // --break-signatures
  std::optional<std::string> password;  // --password
  std::string password_file;            // --password-file; empty: none
};

// What serve is given besides the view options.
struct ServeOptions {
  unsigned port = 0;                 // --port; 0: a free one
  std::string listen = "127.0.0.1";  // --listen
  unsigned idle_exit_minutes = 0;    // --idle-exit; 0: never
};

// What serve-stamp is given.
struct ServeStampOptions {
  std::string definitions;                // --definitions, a folder
  std::string listen = "127.0.0.1:8790";  // --listen ADDR:PORT
  std::string token_file;                 // --token-file; empty: no token
  unsigned workers = 0;                   // --workers; 0: one per core
  unsigned queue = 32;                    // --queue
  unsigned timeout_seconds = 60;          // --timeout
  unsigned worker_memory_mib = 1024;      // --worker-memory; 0: no limit
  unsigned max_body_mib = 256;            // --max-body
  unsigned max_spool_mib = 2048;          // --max-spool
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
  ServeStampOptions serve_stamp;
  std::vector<std::string> shapes;  // check --shape, in order
  bool strict = false;              // check --strict: notes count too
};

// The largest --jobs.
inline constexpr unsigned kMaxJobs = 256;

// The preference key that --pref `name` sets: "show_when_viewing" and
// "show_when_printing" alone or under "General/Watermarks/". Empty for any
// other name.
std::string PreferenceKey(const std::string& name);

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

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CLI_OPTIONS_H_
