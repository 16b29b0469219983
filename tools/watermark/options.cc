/*
 * Turns the tool's argument list into an Options value. ParseCommandLine picks the command from
 * the first argument, then walks the rest, checking each option in kOptionInfos for whether it
 * takes a value and whether the command accepts it. It hands the value first to ApplyCommandOption
 * and, when that does not know the name, to ApplyViewOption. The small parsers (ParseUnsigned,
 * ParsePair, ParseSize, ParseOffset, ParseDpi, ParseBool) check each value's form and range, and
 * the name tables map scene and command names both ways.
 */
#include "tools/watermark/options.h"

#include <cmath>
#include <cstdlib>

#include "kcore/time.h"
#include "kgeom/length_unit.h"

namespace wmtool {
namespace {

struct SceneName {
  SceneKind kind;
  const char* name;
};
// Each kind and each name appears once, so lookups in both directions agree; the order here is the
// order SceneList prints.
constexpr SceneName kSceneNames[] = {
    {SceneKind::kModel, "model"},
    {SceneKind::kDrawing, "drawing"},
    {SceneKind::kDrawingCompare, "drawing-compare"},
    {SceneKind::kModelDrawing, "model-drawing"},
    {SceneKind::kImage, "image"},
    {SceneKind::kImageCompare, "image-compare"},
    {SceneKind::kDocument, "document"},
    {SceneKind::kEcad, "ecad"},
    {SceneKind::kEcad2, "ecad2"},
};

// Prefix under which PreferenceKey stores --pref names; a name given with or without it maps to
// the same key.
constexpr char kPreferencePrefix[] = "General/Watermarks/";

// Which commands take an option.
enum Takers : unsigned {
  // Each command has its own bit, so an option's takers field can name several commands, and
  // TakerOf's bit is tested against it with &.
  kRender = 1,
  kModels = 2,
  kFill = 4,
  kMigrate = 8,
  kLint = 16,
  kStamp = 32,
  // Options the three viewer commands share; stamp also takes the ones marked kStampView.
  kViewers = kRender | kModels | kFill,
  // What a stamp's view takes: its scene, size and displayed file come
  // from each input.
  kStampView = kViewers | kStamp,
};

// A command with no case here gives 0, so no option's takers test passes for it.
unsigned TakerOf(Command command) {
  switch (command) {
    case Command::kRender:
      return kRender;
    case Command::kModels:
      return kModels;
    case Command::kFill:
      return kFill;
    case Command::kMigrate:
      return kMigrate;
    case Command::kLint:
      return kLint;
    case Command::kStamp:
      return kStamp;
    case Command::kNone:
      break;
  }
  return 0;
}

struct CommandName {
  Command command;
  const char* name;
};
constexpr CommandName kCommandNames[] = {
    {Command::kRender, "render"}, {Command::kModels, "models"},
    {Command::kFill, "fill"},     {Command::kMigrate, "migrate"},
    {Command::kLint, "lint"},     {Command::kStamp, "stamp"},
};

// Gives the command name used in error messages; a command not in kCommandNames is shown as the
// tool's own name.
const char* NameOf(Command command) {
  for (const CommandName& c : kCommandNames) {
    if (c.command == command) return c.name;
  }
  return "watermark";
}

// A decimal number without sign, at most `max`; the whole text.
bool ParseUnsigned(const std::string& text, unsigned max, unsigned* value) {
  // Text longer than ten digits is refused before the loop, which bounds the value the accumulator
  // can reach; empty text is refused too, so at least one digit is read.
  if (text.empty() || text.size() > 10) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  // Leading zeros are accepted: "007" with max 10 gives 7.
  if (v > max) return false;
  *value = static_cast<unsigned>(v);
  return true;
}

// Splits `text` at the first `separator` into two unsigned numbers.
bool ParsePair(const std::string& text, char separator, unsigned min,
               unsigned max, unsigned* a, unsigned* b) {
  // Only the first separator splits: with "1x2x3" and 'x' the second part "2x3" fails
  // ParseUnsigned, so the whole text is refused; an empty side, as in "x5", fails too.
  const size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  unsigned x = 0;
  unsigned y = 0;
  // Both numbers are checked against max in ParseUnsigned and against min here, and the outputs
  // are written only after both pass, so a failure leaves them unchanged.
  if (!ParseUnsigned(text.substr(0, at), max, &x) ||
      !ParseUnsigned(text.substr(at + 1), max, &y) || x < min || y < min) {
    return false;
  }
  *a = x;
  *b = y;
  return true;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string SceneList() {
  std::string list;
  for (const SceneName& s : kSceneNames) {
    if (!list.empty()) list += ", ";
    list += s.name;
  }
  return list;
}

// Applies the view option `name` with `value`. False with a reason for a
// malformed value; true for a name that is not a view option too, with
// `known` false.
bool ApplyViewOption(const std::string& name, const std::string& value,
                     ViewOptions* view, bool* known, std::string* error) {
  *known = true;
  // The prefix of each error message below, quoting the value as given, e.g. "--dpi: '0'".
  const std::string what = "--" + name + ": " + Quoted(value);
  if (name == "scene") {
    const std::optional<SceneKind> kind = SceneKindFromName(value);
    if (!kind) {
      *error = what + " is not a scene kind (" + SceneList() + ")";
      return false;
    }
    view->scene = *kind;
  } else if (name == "size" || name == "print-area") {
    Size size;
    if (!ParseSize(value, &size)) {
      *error = what + " is not WIDTHxHEIGHT in pixels, each from 1 to " +
               std::to_string(kMaxSide);
      return false;
    }
    if (name == "size") {
      view->size = size;
    } else {
      view->print_area = size;
    }
  } else if (name == "dpi") {
    if (!ParseDpi(value, &view->dpi)) {
      *error = what + " is not a resolution from 1 to 19200 dots per inch";
      return false;
    }
  } else if (name == "print-offset") {
    if (!ParseOffset(value, &view->print_offset_x, &view->print_offset_y)) {
      *error = what + " is not X,Y in pixels, each from 0 to " +
               std::to_string(kMaxSide);
      return false;
    }
    // The offsets are unsigned and default to 0, so this flag is what tells CheckPrintOptions that
    // --print-offset was given at all.
    view->has_print_offset = true;
  } else if (name == "user") {
    view->user = value;
  } else if (name == "time") {
    const std::optional<std::time_t> t = kcore::Time::ParseLocal(value);
    if (!t) {
      *error = what + " is not a local time YYYY-MM-DDTHH:MM:SS";
      return false;
    }
    view->time = t;
  } else if (name == "file") {
    view->file = value;
  } else if (name == "units") {
    // "none" is checked first because it stores the same UNKNOWN value that FromAbbreviation
    // returns for an unrecognised unit, which is otherwise an error.
    if (value == "none") {
      view->units = kgeom::LengthUnit::UNKNOWN;
    } else {
      const unsigned char unit =
          kgeom::LengthUnit::FromAbbreviation(value.c_str());
      if (unit == kgeom::LengthUnit::UNKNOWN) {
        *error = what + " is not a length unit (mm, cm, m, in, ft or none)";
        return false;
      }
      view->units = unit;
    }
  } else if (name == "component") {
    view->component = value;
  } else if (name == "root") {
    view->root = value;
  } else if (name == "path") {
    view->path = value;
  } else if (name == "property") {
    // Only the presence of '=' is checked; the whole NAME=VALUE text is kept, in the order given.
    if (value.find('=') == std::string::npos) {
      *error = what + " is not NAME=VALUE";
      return false;
    }
    view->properties.push_back(value);
  } else if (name == "pref") {
    // Without '=' the key is left empty, so the condition below fails on key.empty() before
    // value.substr(at + 1) is evaluated.
    const size_t at = value.find('=');
    const std::string key =
        at == std::string::npos ? "" : PreferenceKey(value.substr(0, at));
    bool flag = false;
    if (key.empty() || !ParseBool(value.substr(at + 1), &flag)) {
      *error = what +
               " is not NAME=true or NAME=false with NAME show_when_viewing "
               "or show_when_printing";
      return false;
    }
    view->preferences.emplace_back(key, flag);
  } else if (name == "background") {
    if (value.empty()) {
      *error = "--background: no image named";
      return false;
    }
    view->background = value;
  } else if (name == "print") {
    // --print takes no value in kOptionInfos, so the value passed here is ignored.
    view->print = true;
  } else {
    *known = false;
  }
  // Reaching here means the option was applied or the name is not a view option; the caller tells
  // these apart by `known`.
  return true;
}

// The options of the view, with whether each takes a value.
struct OptionInfo {
  const char* name;
  bool takes_value;
  unsigned takers;
};
// FindOption scans this table in order, and ParseCommandLine refuses any name missing from it or
// whose takers lack the command's bit; "output" is listed here but handled in ParseCommandLine
// itself rather than by either Apply function.
constexpr OptionInfo kOptionInfos[] = {
    {"scene", true, kViewers},
    {"size", true, kViewers},
    {"dpi", true, kStampView},
    {"print", false, kViewers},
    {"print-area", true, kViewers},
    {"print-offset", true, kViewers},
    {"user", true, kStampView},
    {"time", true, kStampView},
    {"file", true, kViewers},
    {"units", true, kStampView},
    {"component", true, kViewers},
    {"root", true, kViewers},
    {"path", true, kViewers},
    {"property", true, kViewers},
    {"pref", true, kStampView},
    {"background", true, kViewers},
    {"output", true, kRender | kFill | kMigrate | kStamp},
    {"transparent", false, kRender},
    {"format", true, kRender},
    {"out-dir", true, kStamp},
    {"in-place", false, kStamp},
    {"quality", true, kStamp},
    {"jobs", true, kStamp},
};

// Applies the options that are not view options; false with a reason for
// a malformed value, and `known` false for any other name.
bool ApplyCommandOption(const std::string& name, const std::string& value,
                        Options* options, bool* known, std::string* error) {
  *known = true;
  const std::string what = "--" + name + ": " + Quoted(value);
  unsigned number = 0;
  if (name == "transparent") {
    options->transparent = true;
  } else if (name == "format") {
    if (value == "png") {
      options->format = OutputFormat::kPng;
    } else if (value == "pdf") {
      options->format = OutputFormat::kPdf;
    } else if (value == "svg") {
      options->format = OutputFormat::kSvg;
    } else {
      *error = what + " is not an output format (png, pdf or svg)";
      return false;
    }
  } else if (name == "out-dir") {
    if (value.empty()) {
      *error = "--out-dir: no folder named";
      return false;
    }
    options->stamp.out_dir = value;
  } else if (name == "in-place") {
    options->stamp.in_place = true;
  } else if (name == "quality") {
    // ParseUnsigned accepts 0, so the lower bound is checked here; leaving the field at 0 keeps
    // its default meaning of the input's own quality.
    if (!ParseUnsigned(value, 100, &number) || number < 1) {
      *error = what + " is not a JPEG quality from 1 to 100";
      return false;
    }
    options->stamp.quality = static_cast<int>(number);
  } else if (name == "jobs") {
    // As with --quality, 0 is refused here so that the field's 0 stays the default of one job per
    // core.
    if (!ParseUnsigned(value, kMaxJobs, &number) || number < 1) {
      *error = what + " is not a number of jobs from 1 to " +
               std::to_string(kMaxJobs);
      return false;
    }
    options->stamp.jobs = number;
  } else {
    *known = false;
  }
  return true;
}

const OptionInfo* FindOption(const std::string& name) {
  for (const OptionInfo& info : kOptionInfos) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

}  // namespace

const char* SceneKindName(SceneKind kind) {
  for (const SceneName& s : kSceneNames) {
    if (s.kind == kind) return s.name;
  }
  // A kind missing from kSceneNames is shown as "drawing", the ViewOptions default scene.
  return "drawing";
}

std::optional<SceneKind> SceneKindFromName(const std::string& name) {
  for (const SceneName& s : kSceneNames) {
    if (name == s.name) return s.kind;
  }
  return std::nullopt;
}

bool HasModelInstance(SceneKind kind) {
  return kind == SceneKind::kModel || kind == SceneKind::kModelDrawing;
}

bool ShowsPicture(SceneKind kind) {
  return kind == SceneKind::kImage || kind == SceneKind::kImageCompare;
}

std::string PreferenceKey(const std::string& name) {
  std::string short_name = name;
  const std::string prefix = kPreferencePrefix;
  // compare gives 0 only when the name starts with the whole prefix; a name shorter than the
  // prefix never matches.
  if (short_name.compare(0, prefix.size(), prefix) == 0) {
    short_name = short_name.substr(prefix.size());
  }
  // "General/Watermarks/show_when_printing" and "show_when_printing" both give the full key, while
  // "General/Watermarks/other" gives an empty string.
  if (short_name != "show_when_viewing" && short_name != "show_when_printing") {
    return std::string();
  }
  return prefix + short_name;
}

bool CheckPrintOptions(const ViewOptions& view, bool printing,
                       std::string* error) {
  // When printing, both options are allowed; otherwise the message names --print-area when both
  // were given.
  if (printing || (!view.print_area && !view.has_print_offset)) return true;
  *error = std::string(view.print_area ? "--print-area" : "--print-offset") +
           " applies only to a printed page (add --print, or render to .pdf)";
  return false;
}

bool ParseSize(const std::string& text, Size* size) {
  unsigned w = 0;
  unsigned h = 0;
  // Sides start at 1, so "0x100" is refused, while ParseOffset below accepts 0.
  if (!ParsePair(text, 'x', 1, kMaxSide, &w, &h)) return false;
  size->width = w;
  size->height = h;
  return true;
}

bool ParseOffset(const std::string& text, unsigned* x, unsigned* y) {
  return ParsePair(text, ',', 0, kMaxSide, x, y);
}

bool ParseDpi(const std::string& text, float* dpi) {
  // Only digits and '.' pass, which refuses signs, exponents, spaces, "inf" and "nan" before
  // strtod runs; the 32-character cap bounds the text it reads.
  if (text.empty() || text.size() > 32) return false;
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod stops at a second '.', so "1.2.3" leaves end at ".3" and is refused; a lone "." parses
  // nothing and is refused the same way.
  if (end == nullptr || *end != '\0' || !std::isfinite(v) || v < 1.0 ||
      v > 19200.0) {
    return false;
  }
  *dpi = static_cast<float>(v);
  return true;
}

bool ParseBool(const std::string& text, bool* value) {
  if (text == "true") {
    *value = true;
  } else if (text == "false") {
    *value = false;
  } else {
    return false;
  }
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options,
                      std::string* error) {
  if (args.empty()) {
    *error = "no command given (see 'watermark --help')";
    return false;
  }
  const std::string& first = args[0];
  // With a following command name, --help selects that command's help; an unknown name leaves the
  // command kNone, the general help.
  if (first == "--help" || first == "-h") {
    options->help = true;
    // "watermark --help render" is the help of render.
    if (args.size() > 1) {
      for (const CommandName& c : kCommandNames) {
        if (args[1] == c.name) options->command = c.command;
      }
    }
    return true;
  }
  // --version must stand alone; anything after it is an error.
  if (first == "--version") {
    if (args.size() > 1) {
      *error = "--version takes nothing after it";
      return false;
    }
    options->version = true;
    return true;
  }
  for (const CommandName& c : kCommandNames) {
    if (first == c.name) options->command = c.command;
  }
  // A first argument starting with '-' that is neither --help nor --version is reported as an
  // unknown option rather than an unknown command.
  if (options->command == Command::kNone) {
    *error = (!first.empty() && first[0] == '-' ? "unknown option "
                                                : "unknown command ") +
             Quoted(first) + " (see 'watermark --help')";
    return false;
  }
  const std::string command_name = NameOf(options->command);
  const unsigned taker = TakerOf(options->command);

  // A --help or -h anywhere before "--" wins over every other argument, so "render --bad --help"
  // gives render's help instead of an error.
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      options->help = true;
      return true;
    }
  }

  // After "--", every argument, even one starting with '-', is positional.
  bool only_positional = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!only_positional && arg == "--") {
      only_positional = true;
      continue;
    }
    // A lone "-" has size 1, so it falls through to the positional cases, where it can name
    // standard input as the definition.
    if (!only_positional && arg.size() > 1 && arg[0] == '-') {
      std::string name;
      std::optional<std::string> value;
      // -o is the only short option; any other single-dash argument is refused below.
      if (arg == "-o") {
        name = "output";
      } else if (arg.compare(0, 2, "--") == 0) {
        const size_t equals = arg.find('=');
        // With "--size=10x20" equals is 6, so the name is the 4 characters from position 2,
        // "size", and the value "10x20"; with no '=' the name runs to the end and the value stays
        // unset.
        name = arg.substr(
            2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (equals != std::string::npos) value = arg.substr(equals + 1);
      } else {
        *error = "unknown option " + Quoted(arg) + " (see 'watermark " +
                 command_name + " --help')";
        return false;
      }
      const OptionInfo* info = FindOption(name);
      // Unknown names and known names the command does not take get different messages, with -o
      // shown as typed.
      if (info == nullptr || (info->takers & taker) == 0) {
        const std::string shown = arg == "-o" ? arg : "--" + name;
        *error = (info == nullptr ? "unknown option " + Quoted(shown)
                                  : command_name + " does not take " + shown) +
                 " (see 'watermark " + command_name + " --help')";
        return false;
      }
      // An explicit empty value, as in "--print=", still counts as a value and is refused.
      if (!info->takes_value && value) {
        *error = "--" + name + " takes no value";
        return false;
      }
      // An option that needs a value and has no '=' takes the next argument, even one starting
      // with '-'; ++i then skips it in the loop.
      if (info->takes_value && !value) {
        if (i + 1 >= args.size()) {
          *error = (arg == "-o" ? std::string("-o") : "--" + name) +
                   " needs a value";
          return false;
        }
        value = args[++i];
      }
      // -o and --output both reach this branch; an empty file name is refused.
      if (name == "output") {
        if (value->empty()) {
          *error = "-o: no output file named";
          return false;
        }
        options->output = *value;
        continue;
      }
      // Command options are tried first, and only a name ApplyCommandOption does not know goes to
      // ApplyViewOption; value_or("") passes an empty string for options that take no value.
      bool known = false;
      if (!ApplyCommandOption(name, value.value_or(""), options, &known,
                              error) ||
          (!known && !ApplyViewOption(name, value.value_or(""), &options->view,
                                      &known, error))) {
        return false;
      }
      continue;
    }
    // For stamp, the first positional argument is the definition and each later one is an input,
    // kept in order.
    if (options->command == Command::kStamp && !options->definition.empty()) {
      if (arg.empty()) {
        *error = "an input named is empty";
        return false;
      }
      options->stamp.inputs.push_back(arg);
      continue;
    }
    // Every other command takes a single definition, so a second positional argument is an error.
    if (!options->definition.empty()) {
      *error =
          "more than one definition given: " + Quoted(options->definition) +
          " and " + Quoted(arg);
      return false;
    }
    if (arg.empty()) {
      *error = "the definition named is empty";
      return false;
    }
    options->definition = arg;
  }

  // render and models are not required to have a definition here; the commands listed are.
  const bool needs_definition = options->command == Command::kFill ||
                                options->command == Command::kMigrate ||
                                options->command == Command::kLint ||
                                options->command == Command::kStamp;
  if (needs_definition && options->definition.empty()) {
    *error = command_name + " needs a DEFINITION (see 'watermark " +
             command_name + " --help')";
    return false;
  }
  // Checked after the loop, since inputs can only follow the definition.
  if (options->command == Command::kStamp && options->stamp.inputs.empty()) {
    *error =
        "stamp needs an INPUT after the DEFINITION (see 'watermark stamp "
        "--help')";
    return false;
  }
  return true;
}

}  // namespace wmtool
