/*
 * Maps each command-line option to the commands that accept it, to its help text and to a setter
 * that checks its value and writes it into Options. The rows live in the constant kOptions array.
 * OptionInfos hands out a copy in help order, and FindOption picks the row of a name that the
 * current command accepts. A name may have several rows, one per reading, each with its own
 * command set and help and sometimes its own setter. All setters share one signature, so the table
 * stores them as plain function pointers.
 */
#include "tools/watermark/cli/option_table.h"

#include <optional>

#include "kcore/time.h"
#include "kgeom/length_unit.h"
#include "tools/watermark/session/scene_table.h"

namespace wmtool {
namespace {

// The commands that draw a view once and take every view option.
constexpr unsigned kDrawOnce =
    CommandBit(Command::kRender) | CommandBit(Command::kModels) |
    CommandBit(Command::kFill) | CommandBit(Command::kExplain);
// serve draws both sides on the page shape its page picks: it takes the
// view options but those of the print path.
constexpr unsigned kServe = CommandBit(Command::kServe);
// The print-path rows use kDrawOnce instead of this, which leaves serve out of them.
constexpr unsigned kViewers = kDrawOnce | kServe;
// The rows for stamp alone (--quality, --pages, --add, --keep-signatures, and the stamp rows of
// --dpi and --pref) leave unstamp out.
constexpr unsigned kStamp = CommandBit(Command::kStamp);
// unstamp takes stamp's outputs, and what opens a document.
constexpr unsigned kStamping = kStamp | CommandBit(Command::kUnstamp);
// check lays the view out on its own page shapes: it takes the view
// options that say what the texts show, not how the page is drawn.
constexpr unsigned kCheck = CommandBit(Command::kCheck);
// No view row includes this bit, so serve-stamp takes only its own service settings.
constexpr unsigned kServeStamp = CommandBit(Command::kServeStamp);

// "--NAME: 'VALUE'", the start of a reason for a malformed value.
std::string What(const char* name, const std::string& value) {
  // E.g. What("dpi", "abc") gives --dpi: 'abc', which each setter follows with what the value
  // should be.
  return std::string("--") + name + ": '" + value + "'";
}

// A view option whose value is kept as given.
template <std::optional<std::string> ViewOptions::*kField>
bool SetViewText(const std::string& value, Options* options, std::string*) {
  // There is one instance per ViewOptions field, reached through the member pointer; any text,
  // even empty, is stored as given, so this never fails.
  options->view.*kField = value;
  return true;
}

bool SetScene(const std::string& value, Options* options, std::string* error) {
  // FindSceneKind gives a pointer into the scene table. That pointer is stored, not the text, and
  // an unknown name gets the list of valid names in the error.
  const SceneKind* kind = FindSceneKind(value);
  if (kind == nullptr) {
    *error = What("scene", value) + " is not a scene kind (" +
             SceneKindNames() + ")";
    return false;
  }
  options->view.scene = kind;
  return true;
}

// A page size, for --size and --print-area.
[[nodiscard]] bool ReadSize(const char* name, const std::string& value,
                            Size* size, std::string* error) {
  // ParseSize leaves *size untouched on failure, and the error names whichever option was given.
  if (!ParseSize(value, size)) {
    *error = What(name, value) +
             " is not WIDTHxHEIGHT in pixels, each from 1 to " +
             std::to_string(kMaxSide);
    return false;
  }
  return true;
}

bool SetSize(const std::string& value, Options* options, std::string* error) {
  // Writes straight into view.size, so a failed parse leaves the default or an earlier value.
  return ReadSize("size", value, &options->view.size, error);
}

bool SetPrintArea(const std::string& value, Options* options,
                  std::string* error) {
  // Parsed into a local so that print_area is only assigned once the value is valid.
  Size size;
  if (!ReadSize("print-area", value, &size, error)) return false;
  options->view.print_area = size;
  return true;
}

bool SetDpi(const std::string& value, Options* options, std::string* error) {
  // ParseDpi writes dpi only on success, so a bad value leaves the previous one.
  if (!ParseDpi(value, &options->view.dpi)) {
    *error = What("dpi", value) +
             " is not a resolution from 1 to 19200 dots per inch";
    return false;
  }
  return true;
}

bool SetPrint(const std::string&, Options* options, std::string*) {
  options->view.print = true;
  return true;
}

bool SetPrintOffset(const std::string& value, Options* options,
                    std::string* error) {
  ViewOptions& view = options->view;
  // ParseOffset writes both coordinates or neither.
  if (!ParseOffset(value, &view.print_offset_x, &view.print_offset_y)) {
    *error = What("print-offset", value) +
             " is not X,Y in pixels, each from 0 to " +
             std::to_string(kMaxSide);
    return false;
  }
  // Set only after a valid parse, so an offset of 0,0 still counts as given.
  view.has_print_offset = true;
  return true;
}

bool SetTime(const std::string& value, Options* options, std::string* error) {
  // ParseLocal yields an empty optional for text it cannot read; only a readable time replaces
  // view.time.
  const std::optional<std::time_t> t = kcore::Time::ParseLocal(value);
  if (!t) {
    *error = What("time", value) + " is not a local time YYYY-MM-DDTHH:MM:SS";
    return false;
  }
  options->view.time = t;
  return true;
}

bool SetUnits(const std::string& value, Options* options, std::string* error) {
  // UNKNOWN is also the lookup's failure result, which is treated as an error below, so "none" is
  // matched first to set it on purpose.
  if (value == "none") {
    options->view.units = kgeom::LengthUnit::UNKNOWN;
    return true;
  }
  const unsigned char unit = kgeom::LengthUnit::FromAbbreviation(value.c_str());
  if (unit == kgeom::LengthUnit::UNKNOWN) {
    *error = What("units", value) +
             " is not a length unit (mm, cm, m, in, ft or none)";
    return false;
  }
  options->view.units = unit;
  return true;
}

bool AddProperty(const std::string& value, Options* options,
                 std::string* error) {
  // Only the presence of '=' is checked, so "a=", "=b" and repeats are all accepted. Each whole
  // string is appended, which keeps the order.
  if (value.find('=') == std::string::npos) {
    *error = What("property", value) + " is not NAME=VALUE";
    return false;
  }
  options->view.properties.push_back(value);
  return true;
}

bool AddPreference(const std::string& value, Options* options,
                   std::string* error) {
  const size_t at = value.find('=');
  // With no '=' the key stays empty, and the test below fails before substr(at + 1) is evaluated.
  // E.g. "General/Watermarks/show_when_printing=false" gives that key and false, while
  // "show_when_viewing=yes" fails ParseBool.
  const std::string key =
      at == std::string::npos ? "" : PreferenceKey(value.substr(0, at));
  bool flag = false;
  if (key.empty() || !ParseBool(value.substr(at + 1), &flag)) {
    *error = What("pref", value) +
             " is not NAME=true or NAME=false with NAME show_when_viewing "
             "or show_when_printing";
    return false;
  }
  // Each --pref is appended, so a name given twice appears twice, in order.
  options->view.preferences.emplace_back(key, flag);
  return true;
}

// Kept as given: check reads each shape before it lays anything out.
bool AddShape(const std::string& value, Options* options, std::string*) {
  options->shapes.push_back(value);
  return true;
}

// Like every flag setter here, this ignores the value, which is empty for an option that takes
// none.
bool SetStrict(const std::string&, Options* options, std::string*) {
  options->strict = true;
  return true;
}

bool SetBackground(const std::string& value, Options* options,
                   std::string* error) {
  // An empty image name is rejected; paths and URLs are not told apart here.
  if (value.empty()) {
    *error = "--background: no image named";
    return false;
  }
  options->view.background = value;
  return true;
}

bool SetOutput(const std::string& value, Options* options, std::string* error) {
  // An empty name is rejected, but "-" passes and stands for standard output.
  if (value.empty()) {
    *error = "-o: no output file named";
    return false;
  }
  options->output = value;
  return true;
}

bool SetFormat(const std::string& value, Options* options, std::string* error) {
  // Only the exact lower-case names match; an unknown format leaves options->format as it was.
  if (value == "png") {
    options->format = OutputFormat::kPng;
  } else if (value == "pdf") {
    options->format = OutputFormat::kPdf;
  } else if (value == "svg") {
    options->format = OutputFormat::kSvg;
  } else {
    *error =
        What("format", value) + " is not an output format (png, pdf or svg)";
    return false;
  }
  return true;
}

bool SetTransparent(const std::string&, Options* options, std::string*) {
  options->transparent = true;
  return true;
}

bool SetGuides(const std::string&, Options* options, std::string*) {
  options->guides = true;
  return true;
}

// Only emptiness is checked; whether DIR exists is not tested here.
bool SetOutDir(const std::string& value, Options* options, std::string* error) {
  if (value.empty()) {
    *error = "--out-dir: no folder named";
    return false;
  }
  options->stamp.out_dir = value;
  return true;
}

bool SetInPlace(const std::string&, Options* options, std::string*) {
  options->stamp.in_place = true;
  return true;
}

bool SetQuality(const std::string& value, Options* options,
                std::string* error) {
  unsigned number = 0;
  // ParseUnsigned caps the value at 100, and the second test rejects 0. The default uses 0 for the
  // input's own quality, so 0 cannot be given.
  if (!ParseUnsigned(value, 100, &number) || number < 1) {
    *error = What("quality", value) + " is not a JPEG quality from 1 to 100";
    return false;
  }
  options->stamp.quality = static_cast<int>(number);
  return true;
}

bool SetJson(const std::string&, Options* options, std::string*) {
  options->json = true;
  return true;
}

bool SetPort(const std::string& value, Options* options, std::string* error) {
  // Writes straight into serve.port, since ParseUnsigned leaves it unchanged on failure; 0 is
  // accepted and means a free port.
  if (!ParseUnsigned(value, 65535, &options->serve.port)) {
    *error = What("port", value) + " is not a port from 0 to 65535";
    return false;
  }
  return true;
}

bool SetListen(const std::string& value, Options* options, std::string* error) {
  // The help asks for a numeric address, but only emptiness is checked here.
  if (value.empty()) {
    *error = "--listen: no address named";
    return false;
  }
  options->serve.listen = value;
  return true;
}

bool SetIdleExit(const std::string& value, Options* options,
                 std::string* error) {
  // Same pattern as --port; 0 is accepted and means never stop.
  if (!ParseUnsigned(value, 10080, &options->serve.idle_exit_minutes)) {
    *error = What("idle-exit", value) +
             " is not a number of minutes from 0 to 10080";
    return false;
  }
  return true;
}

bool SetDefinitionsFolder(const std::string& value, Options* options,
                          std::string* error) {
  if (value.empty()) {
    *error = "--definitions: no folder named";
    return false;
  }
  // Its help calls the folder required, but this setter checks only that one is named.
  options->serve_stamp.definitions = value;
  return true;
}

bool SetServiceAddress(const std::string& value, Options* options,
                       std::string* error) {
  // The last colon splits off the port, so "[::1]:8790" reads port 8790 after index 5, and a colon
  // at index 0 means no address. The port is only checked; the whole text is stored.
  const size_t colon = value.rfind(':');
  unsigned port = 0;
  if (colon == std::string::npos || colon == 0 ||
      !ParseUnsigned(value.substr(colon + 1), 65535, &port)) {
    *error = What("listen", value) +
             " is not ADDR:PORT ([ADDR]:PORT for IPv6), the port from 0 to "
             "65535";
    return false;
  }
  options->serve_stamp.listen = value;
  return true;
}

bool SetTokenFile(const std::string& value, Options* options,
                  std::string* error) {
  if (value.empty()) {
    *error = "--token-file: no file named";
    return false;
  }
  options->serve_stamp.token_file = value;
  return true;
}

// A number of the service's, from `min` to `max`.
template <unsigned ServeStampOptions::*kField, unsigned kMin, unsigned kMax>
bool SetServiceNumber(const std::string& value, Options* options,
                      std::string* error) {
  unsigned number = 0;
  // ParseUnsigned rejects values above kMax, then kMin is checked. E.g. the --queue instance
  // accepts 0, but the --workers one does not. The message names no option, because the template
  // is given no name.
  if (!ParseUnsigned(value, kMax, &number) || number < kMin) {
    *error = "'" + value + "' is not a number from " + std::to_string(kMin) +
             " to " + std::to_string(kMax);
    return false;
  }
  options->serve_stamp.*kField = number;
  return true;
}

bool SetJobs(const std::string& value, Options* options, std::string* error) {
  unsigned number = 0;
  // 0 is the default for one job per core, so it is rejected as a given value; the top is
  // kMaxJobs.
  if (!ParseUnsigned(value, kMaxJobs, &number) || number < 1) {
    *error = What("jobs", value) + " is not a number of jobs from 1 to " +
             std::to_string(kMaxJobs);
    return false;
  }
  options->stamp.jobs = number;
  return true;
}

bool SetPages(const std::string& value, Options* options, std::string* error) {
  // Only emptiness is checked; the range syntax is not parsed by this setter.
  if (value.empty()) {
    *error = "--pages: no pages named";
    return false;
  }
  options->stamp.pages = value;
  return true;
}

bool SetAdd(const std::string&, Options* options, std::string*) {
  options->stamp.add = true;
  return true;
}

bool SetKeepSignatures(const std::string&, Options* options,
                       std::string* error) {
  // Each of the pair checks the other's flag, so whichever comes second fails in either order,
  // while repeating the same one is accepted.
  if (options->stamp.break_signatures) {
    *error = "give only one of --keep-signatures and --break-signatures";
    return false;
  }
  options->stamp.keep_signatures = true;
  return true;
}

bool SetBreakSignatures(const std::string&, Options* options,
                        std::string* error) {
  if (options->stamp.keep_signatures) {
    *error = "give only one of --keep-signatures and --break-signatures";
    return false;
  }
  options->stamp.break_signatures = true;
  return true;
}

bool SetPassword(const std::string& value, Options* options,
                 std::string* error) {
  // A non-empty password_file means --password-file was given, since SetPasswordFile rejects empty
  // names. An empty --password still sets the optional, and so it blocks --password-file.
  if (!options->stamp.password_file.empty()) {
    *error = "give only one of --password and --password-file";
    return false;
  }
  options->stamp.password = value;
  return true;
}

bool SetPasswordFile(const std::string& value, Options* options,
                     std::string* error) {
  // Tests whether the optional is set, not its text, so even an earlier --password "" makes this
  // fail.
  if (options->stamp.password) {
    *error = "give only one of --password and --password-file";
    return false;
  }
  // Checked after the clash, so a clash is reported first.
  if (value.empty()) {
    *error = "--password-file: no file named";
    return false;
  }
  options->stamp.password_file = value;
  return true;
}

constexpr HelpSection kOutputs = HelpSection::kOutputs;
// Repeated names (output, listen, dpi, file, pref) have rows with disjoint command sets. The stamp
// row of --pref shares AddPreference, so it also accepts the General/Watermarks/ form that its
// help leaves out.
constexpr HelpSection kSettings = HelpSection::kSettings;

// A stamp's scene, size and displayed file come from each input, so it
// takes only the view options that do not.
const OptionInfo kOptions[] = {
    {"output", 'o', "OUT",
     CommandBit(Command::kRender) | CommandBit(Command::kFill) |
         CommandBit(Command::kMigrate),
     kOutputs, "the output file; - for standard output", SetOutput},
    {"output", 'o', "OUT", kStamping, kOutputs,
     "the output of the one INPUT; - for standard\noutput", SetOutput},
    {"format", '\0', "FORMAT", CommandBit(Command::kRender), kOutputs,
     "png, pdf or svg: the format of an output whose\n"
     "name does not tell it (-o -)",
     SetFormat},
    {"transparent", '\0', nullptr, CommandBit(Command::kRender), kOutputs,
     "no white page under the drawing: a PNG keeps\n"
     "alpha, a PDF or SVG has no page fill, so the\n"
     "output can be laid over other pages",
     SetTransparent},
    {"guides", '\0', nullptr, CommandBit(Command::kRender), kOutputs,
     "over a PNG: the margins, the available area,\n"
     "and each mark's box, anchor and name",
     SetGuides},
    {"json", '\0', nullptr, CommandBit(Command::kExplain), kOutputs,
     "one JSON object instead of text", SetJson},
    {"out-dir", '\0', "DIR", kStamping, kOutputs,
     "each output in DIR, under its input's name", SetOutDir},
    {"in-place", '\0', nullptr, kStamping, kOutputs,
     "each input replaced by its output", SetInPlace},

    {"shape", '\0', "SHAPE", kCheck, kSettings,
     "a page to lay the definition out on\n"
     "(repeatable): a4, letter or a3, each also\n"
     "-landscape, printed at 300 dpi with the\n"
     "printable area 1/6 inch inside the sheet;\n"
     "WxH, a screen at 96 dpi; print:WxH, a sheet;\n"
     "any of them with @DPI. Default: screens\n"
     "1920x1080 and 1366x768, A4, Letter and A3\n"
     "in portrait and landscape",
     AddShape},
    {"strict", '\0', nullptr, kCheck, kSettings,
     "exit 1 for notes too, not only for warnings", SetStrict},
    {"port", '\0', "N", kServe, kSettings,
     "the port to listen on (default: a free one)", SetPort},
    {"listen", '\0', "ADDR", kServe, kSettings,
     "the numeric address of this machine to listen\n"
     "on and open the page by (default 127.0.0.1);\n"
     "anyone who can reach it and has the printed\n"
     "address sees the definition",
     SetListen},
    {"idle-exit", '\0', "MINUTES", kServe, kSettings,
     "stop after so many minutes without a request\n"
     "or an open page (default: never)",
     SetIdleExit},
    {"definitions", '\0', "DIR", kServeStamp, kSettings,
     "the folder of the definitions: NAME.ini is\n"
     "served as /stamp/NAME (required)",
     SetDefinitionsFolder},
    {"listen", '\0', "ADDR:PORT", kServeStamp, kSettings,
     "the numeric address and port to listen on\n"
     "(default 127.0.0.1:8790; [ADDR]:PORT for IPv6;\n"
     "port 0: a free one, printed)",
     SetServiceAddress},
    {"token-file", '\0', "FILE", kServeStamp, kSettings,
     "require 'Authorization: Bearer TOKEN' on every\n"
     "request but /health, TOKEN the first line of\n"
     "FILE (default: no token)",
     SetTokenFile},
    {"workers", '\0', "N", kServeStamp, kSettings,
     "worker processes that stamp (default: one per\n"
     "core)",
     SetServiceNumber<&ServeStampOptions::workers, 1, kMaxJobs>},
    {"queue", '\0', "N", kServeStamp, kSettings,
     "requests that may wait for a worker; more are\n"
     "answered 503 with Retry-After (default 32)",
     SetServiceNumber<&ServeStampOptions::queue, 0, 100000>},
    {"timeout", '\0', "SECONDS", kServeStamp, kSettings,
     "the longest a document may take; its worker is\n"
     "then killed and replaced (default 60)",
     SetServiceNumber<&ServeStampOptions::timeout_seconds, 1, 3600>},
    {"worker-memory", '\0', "MIB", kServeStamp, kSettings,
     "the address space of each worker; a document\n"
     "that needs more ends only its worker (default\n"
     "1024; 0: no limit)",
     SetServiceNumber<&ServeStampOptions::worker_memory_mib, 0, 1048576>},
    {"max-body", '\0', "MIB", kServeStamp, kSettings,
     "the largest document taken; a longer body is\n"
     "answered 413 (default 256)",
     SetServiceNumber<&ServeStampOptions::max_body_mib, 1, 4096>},
    {"max-spool", '\0', "MIB", kServeStamp, kSettings,
     "the documents being received or stamped, in\n"
     "all; past it a request is answered 503 with\n"
     "Retry-After (default 2048, at least --max-body)",
     SetServiceNumber<&ServeStampOptions::max_spool_mib, 1, 1048576>},
    {"quality", '\0', "N", kStamp, kSettings,
     "JPEG quality from 1 to 100 (default: the\n"
     "input's own)",
     SetQuality},
    {"jobs", '\0', "N", kStamping, kSettings,
     "inputs worked on at once (default: one per\n"
     "core), as the memory of the run allows",
     SetJobs},
    {"pages", '\0', "RANGE", kStamp, kSettings,
     "the pages of a PDF stamped, as qpdf names them:\n"
     "1,3-z (z the last), r1 (the last), 2-8:even,\n"
     ":odd (default: every page)",
     SetPages},
    {"add", '\0', nullptr, kStamp, kSettings,
     "keep the stamps already on a PDF (default: the\n"
     "new stamp replaces them)",
     SetAdd},
    {"keep-signatures", '\0', nullptr, kStamp, kSettings,
     "stamp a signed PDF in an update after its\n"
     "signed bytes, as a watermark annotation,\n"
     "which keeps its signatures valid",
     SetKeepSignatures},
    {"break-signatures", '\0', nullptr, kStamping, kSettings,
     "rewrite a signed PDF all the same, which\n"
     "invalidates its signatures (warned of)",
     SetBreakSignatures},
    {"password", '\0', "PASSWORD", kStamping, kSettings,
     "the password of encrypted PDFs (one with an\n"
     "owner password only needs none)",
     SetPassword},
    {"password-file", '\0', "FILE", kStamping, kSettings,
     "the password, as the first line of FILE", SetPasswordFile},
    {"scene", '\0', "KIND", kViewers, kSettings,
     "what the view shows (default drawing):", SetScene, SceneKindHelp},
    {"size", '\0', "WxH", kViewers, kSettings,
     "page size in pixels (default 1920x1080)", SetSize},
    {"dpi", '\0', "N", kViewers, kSettings,
     "resolution in dots per inch (default 96)", SetDpi},
    {"dpi", '\0', "N", kStamp, kSettings,
     "the resolution of PDF pages, and of pictures\n"
     "that state none (default 96)",
     SetDpi},
    {"print", '\0', nullptr, kDrawOnce, kSettings, "draw the print path",
     SetPrint},
    {"print-area", '\0', "WxH", kDrawOnce, kSettings,
     "printable area in pixels (default: --size)", SetPrintArea},
    {"print-offset", '\0', "X,Y", kDrawOnce, kSettings,
     "the area's offset from the paper's corner", SetPrintOffset},
    {"user", '\0', "NAME", kViewers | kStamp | kCheck, kSettings,
     "the user name (default: the login name)",
     SetViewText<&ViewOptions::user>},
    {"time", '\0', "YYYY-MM-DDTHH:MM:SS", kViewers | kStamp | kCheck, kSettings,
     "a fixed local clock (default: now)", SetTime},
    {"file", '\0', "NAME", kViewers, kSettings,
     "the displayed file's name (default: none; for\n"
     "image scenes the --background's file name)",
     SetViewText<&ViewOptions::file>},
    {"file", '\0', "NAME", kCheck, kSettings,
     "the displayed file's name (default:\n"
     "P-1042-bracket-assembly-rev-C.pdf)",
     SetViewText<&ViewOptions::file>},
    {"units", '\0', "ABBR", kViewers | kStamp | kCheck, kSettings,
     "active length units: mm, cm, m, in, ft, or none", SetUnits},
    {"component", '\0', "NAME", kViewers | kCheck, kSettings,
     "the model instance's component (default Model)",
     SetViewText<&ViewOptions::component>},
    {"root", '\0', "NAME", kViewers | kCheck, kSettings,
     "the root of its tree (default: the instance)",
     SetViewText<&ViewOptions::root>},
    {"path", '\0', "PATH", kViewers | kCheck, kSettings, "the instance's path",
     SetViewText<&ViewOptions::path>},
    {"property", '\0', "NAME=VALUE", kViewers | kCheck, kSettings,
     "a property of its component (repeatable,\nkept in order)", AddProperty},
    {"pref", '\0', "NAME=true|false", kViewers | kCheck, kSettings,
     "show_when_viewing or show_when_printing\n"
     "(also as General/Watermarks/NAME)",
     AddPreference},
    {"pref", '\0', "NAME=true|false", kStamp, kSettings,
     "show_when_viewing or show_when_printing", AddPreference},
    {"background", '\0', "IMAGE", kViewers, kSettings,
     "the picture of an image scene (path or URL)", SetBackground},
};

}  // namespace

const std::vector<OptionInfo>& OptionInfos() {
  // Built from kOptions on the first call as a function-local static, which is initialised once
  // even across threads. The returned reference stays valid for the program's life.
  static const std::vector<OptionInfo> infos(std::begin(kOptions),
                                             std::end(kOptions));
  return infos;
}

const OptionInfo* FindOption(const std::string& name, Command command) {
  const OptionInfo* any = nullptr;
  // Returns the first row of the name that accepts the command. Otherwise any ends on the last
  // such row, so the caller can tell "not for this command" from an unknown name. E.g. "dpi" under
  // check matches no row and yields the stamp row. No row has the bit of Command::kNone, so there
  // every known name gets a row that does not accept it. The pointers aim into kOptions, not into
  // the vector OptionInfos returns.
  for (const OptionInfo& info : kOptions) {
    if (name != info.name) continue;
    if ((info.commands & CommandBit(command)) != 0) return &info;
    any = &info;
  }
  return any;
}

}  // namespace wmtool
