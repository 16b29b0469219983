/*
 * Turns the argument list that follows the program name into Options, and on failure gives a
 * reason that fits on one line. ParseCommandLine calls ParseArguments. ParseArguments first
 * handles --help and --version in first place, then looks the first word up as a command. Next it
 * scans once for --help before "--", and only then walks the remaining words. Options are resolved
 * by NamedOption and applied through their row's apply; other words become the DEFINITION or
 * INPUTs, according to the command's DefinitionUse and takes_inputs. Required definitions and
 * inputs are checked once the walk is done.
 */
#include "tools/watermark/cli/command_line.h"

#include <optional>

#include "tools/watermark/cli/commands.h"
#include "tools/watermark/cli/nearest_word.h"
#include "tools/watermark/cli/option_table.h"

namespace wmtool {
namespace {

// `text` in quotes for a message, with control characters (a line break in
// an argument) shown as '?', so that the message stays on one line.
std::string Quoted(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would then be negative and
    // pass `< 0x20`, turning every non-ASCII letter into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return "'" + text + "'";
}

// The option that `arg` ("-X" or "--NAME[=VALUE]") names, among every
// option of every command; nullptr with `name` set when none has that name.
const OptionInfo* NamedOption(const std::string& arg, Command command,
                              std::string* name,
                              std::optional<std::string>* value) {
  // A short option is exactly two characters, e.g. "-o"; the caller rejects longer single-dash
  // forms before this point. The first row with that letter wins, and FindOption then resolves its
  // long name for `command`.
  if (arg.size() == 2 && arg[0] == '-') {
    for (const OptionInfo& info : OptionInfos()) {
      if (info.short_name == arg[1]) {
        *name = info.name;
        return FindOption(info.name, command);
      }
    }
    *name = arg.substr(1);
    return nullptr;
  }
  // Everything after "--" up to the first '=' is the name: "--port=80" gives "port" and value
  // "80", while "--port=" gives an empty value that still counts as given.
  const size_t equals = arg.find('=');
  *name = arg.substr(
      2, equals == std::string::npos ? std::string::npos : equals - 2);
  if (equals != std::string::npos) *value = arg.substr(equals + 1);
  return FindOption(*name, command);
}

// " (did you mean 'WORD'?)" for the word of `words` nearest `typed`; "" when
// none is near.
std::string DidYouMean(const std::string& typed,
                       const std::vector<std::string>& words) {
  const std::string nearest = NearestWord(typed, words);
  // When NearestWord finds nothing, the empty `nearest` itself is returned, so callers can append
  // the result unconditionally.
  return nearest.empty() ? nearest : " (did you mean " + Quoted(nearest) + "?)";
}

// What may follow `watermark`: each command, --help and --version.
std::vector<std::string> FirstWords() {
  std::vector<std::string> words;
  for (const CommandInfo& info : CommandInfos()) words.push_back(info.name);
  words.push_back("--help");
  words.push_back("--version");
  return words;
}

// The options that `command` takes, as "--NAME", and --help.
std::vector<std::string> OptionsOf(Command command) {
  std::vector<std::string> words;
  for (const OptionInfo& info : OptionInfos()) {
    // CommandBit masks the row's set of commands, so suggestions only name options this command
    // accepts.
    if ((info.commands & CommandBit(command)) != 0) {
      words.push_back(std::string("--") + info.name);
    }
  }
  words.push_back("--help");
  return words;
}

}  // namespace

// Options are applied in order as they are met, so on failure `options` holds everything applied
// before the bad word.
static bool ParseArguments(const std::vector<std::string>& args,
                           Options* options, std::string* error) {
  if (args.empty()) {
    *error = "no command given (see 'watermark --help')";
    return false;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    options->help = true;
    // "watermark --help render" is the help of render.
    if (args.size() > 1) {
      if (const CommandInfo* command = FindCommand(args[1])) {
        options->command = command->command;
      }
    }
    return true;
  }
  if (first == "--version") {
    if (args.size() > 1) {
      *error = "--version takes nothing after it";
      return false;
    }
    options->version = true;
    return true;
  }
  // A first word starting with '-' is reported as an option, anything else as a command; either
  // way a suggestion is added only when NearestWord finds one.
  const CommandInfo* command = FindCommand(first);
  if (command == nullptr) {
    *error = (!first.empty() && first[0] == '-' ? "unknown option "
                                                : "unknown command ") +
             Quoted(first) + DidYouMean(first, FirstWords()) +
             " (see 'watermark --help')";
    return false;
  }
  options->command = command->command;
  const std::string command_name = command->name;
  const std::string see = " (see 'watermark " + command_name + " --help')";

  // This pre-scan lets "watermark stamp --help" succeed without a definition and in spite of bad
  // options. It stops at "--", so a file named "--help" after it stays an input, and only the
  // exact words "--help" and "-h" match.
  for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      options->help = true;
      return true;
    }
  }

  // After "--", every word, including "-x" or a second "--", is positional.
  bool only_positional = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!only_positional && arg == "--") {
      only_positional = true;
      continue;
    }
    // A lone "-" is positional, so it can stand for standard input as a DEFINITION or INPUT.
    if (!only_positional && arg.size() > 1 && arg[0] == '-') {
      const bool is_short = arg.compare(0, 2, "--") != 0;
      // Bundled flags such as "-ab" are refused outright, without a suggestion.
      if (is_short && arg.size() != 2) {
        *error = "unknown option " + Quoted(arg) + see;
        return false;
      }
      std::string name;
      std::optional<std::string> value;
      const OptionInfo* info =
          NamedOption(arg, command->command, &name, &value);
      // The long form is shown without its "=VALUE" part, so the value never appears in the
      // message.
      const std::string shown = is_short ? arg : "--" + name;
      if (info == nullptr) {
        *error = "unknown option " + Quoted(shown) +
                 (is_short ? std::string()
                           : DidYouMean(shown, OptionsOf(command->command))) +
                 see;
        return false;
      }
      if ((info->commands & CommandBit(command->command)) == 0) {
        *error = command_name + " does not take " + shown + see;
        return false;
      }
      if (info->value == nullptr && value) {
        *error = shown + " takes no value";
        return false;
      }
      // The next word is taken as the value whatever it looks like: "-o --json" sets OUT to
      // "--json", and "-o --" consumes the "--".
      if (info->value != nullptr && !value) {
        if (i + 1 >= args.size()) {
          *error = shown + " needs a value";
          return false;
        }
        value = args[++i];
      }
      // A flag's apply receives "" as its value; apply fills in `error` itself when it refuses.
      if (!info->apply(value.value_or(""), options, error)) return false;
      continue;
    }
    // The first positional word is the DEFINITION and the rest are INPUTs: in "stamp wm.ini a.pdf
    // b.pdf", wm.ini is the definition. Commands with DefinitionUse::kNone take every word as an
    // INPUT.
    if (command->takes_inputs &&
        (!options->definition.empty() ||
         command->definition == DefinitionUse::kNone)) {
      if (arg.empty()) {
        *error = "an input named is empty";
        return false;
      }
      options->stamp.inputs.push_back(arg);
      continue;
    }
    // Reached by a kNone command that takes no inputs, so any positional word is refused.
    if (command->definition == DefinitionUse::kNone) {
      *error = command_name + " takes no argument " + Quoted(arg) + see;
      return false;
    }
    // For a command without inputs, a second positional word lands here, e.g. "render a.ini
    // b.ini".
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

  // kOptional commands may end without a definition and then use the bundled example.
  if (command->definition == DefinitionUse::kRequired &&
      options->definition.empty()) {
    *error = command_name + " needs a DEFINITION" + see;
    return false;
  }
  if (command->takes_inputs && options->stamp.inputs.empty()) {
    *error = command_name + " needs an INPUT" +
             (command->definition == DefinitionUse::kNone
                  ? ""
                  : " after the DEFINITION") +
             see;
    return false;
  }
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options,
                      std::string* error) {
  if (ParseArguments(args, options, error)) return true;
  // An argument quoted in the reason may hold a line break: the reason
  // stays one line.
  for (char& c : *error) {
    // Reasons also carry unquoted text, such as the raw option word or messages from apply, so the
    // whole reason is cleaned the same way Quoted cleans its argument.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return false;
}

}  // namespace wmtool
