#include "tools/watermark/cli/help.h"

#include <map>
#include <string>

#include "tools/watermark/cli/commands.h"
#include "tools/watermark/cli/option_table.h"
#include "tools/watermark/session/locate.h"

namespace wmtool {
namespace {

constexpr char kExitStatus[] =
    "Exit status: 0 on success; 2 for a problem you can fix (a bad\n"
    "option, a file or URL that cannot be read, an output that cannot\n"
    "be written), with one line on standard error; 1 when the command\n"
    "itself cannot work (its plug-in is missing or broken).\n";

// The column where an option's help starts, and the longest "--NAME VALUE"
// that still has its help beside it rather than on the next line.
constexpr size_t kOptionHelpColumn = 23;
constexpr size_t kLongestBeside = 24;

// `text` with `indent` spaces after each line break in it.
std::string Indented(const char* text, size_t indent) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    out += *c;
    if (*c == '\n') out.append(indent, ' ');
  }
  return out;
}

// The help lines of `option`: "  -X, --NAME VALUE  help", ending with a
// line break.
std::string OptionLines(const OptionInfo& option) {
  std::string flags = "  ";
  if (option.short_name != '\0') {
    flags += std::string("-") + option.short_name + ", ";
  }
  flags += std::string("--") + option.name;
  if (option.value != nullptr) flags += std::string(" ") + option.value;
  if (flags.size() > 2 + kLongestBeside) {
    flags += "\n";
    flags.append(kOptionHelpColumn, ' ');
  } else {
    flags.append(flags.size() + 2 > kOptionHelpColumn
                     ? 2
                     : kOptionHelpColumn - flags.size(),
                 ' ');
  }
  std::string help = option.help;
  if (option.more_help != nullptr) help += "\n" + option.more_help();
  return flags + Indented(help.c_str(), kOptionHelpColumn) + "\n";
}

// The part of `command`'s help that lists the options of `section` under
// `heading`; empty when it takes none of them.
std::string SectionText(const CommandInfo& command, HelpSection section,
                        const char* heading) {
  std::string lines;
  for (const OptionInfo& option : OptionInfos()) {
    if (option.section == section &&
        (option.commands & CommandBit(command.command)) != 0) {
      lines += OptionLines(option);
    }
  }
  if (lines.empty()) return lines;
  return "\n" + std::string(heading) + (*heading != '\0' ? "\n" : "") + lines;
}

std::string CommandHelp(const CommandInfo& command) {
  return command.about +
         SectionText(command, HelpSection::kOutputs, command.outputs_heading) +
         SectionText(command, HelpSection::kSettings,
                     command.settings_heading) +
         "\n" + (command.exit_status ? command.exit_status : kExitStatus);
}

// The general help around its list of commands.
constexpr char kGeneralIntro[] =
    "Usage: watermark COMMAND [ARGUMENTS]\n"
    "\n"
    "Shows and checks watermark definitions exactly as the viewer's\n"
    "watermark component reads and draws them.\n"
    "\n"
    "Commands:\n";
constexpr char kGeneralOutro[] =
    "\n"
    "DEFINITION is a path, an http(s) URL, or - for standard input; without\n"
    "one, render and models use the bundled example. 'watermark COMMAND\n"
    "--help' tells more.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version and the plug-in in use\n"
    "\n";

// Each command's line: "  NAME    SYNOPSIS", its summary under it.
std::string GeneralHelp() {
  constexpr size_t kSummaryColumn = 10;
  std::string text = kGeneralIntro;
  for (const CommandInfo& command : CommandInfos()) {
    std::string name = std::string("  ") + command.name;
    name.append(name.size() < kSummaryColumn ? kSummaryColumn - name.size() : 1,
                ' ');
    text += name + command.synopsis + "\n";
    text += std::string(kSummaryColumn, ' ') +
            Indented(command.summary, kSummaryColumn) + "\n";
  }
  return text + kGeneralOutro + kExitStatus;
}

}  // namespace

const char* HelpText(Command command) {
  // Built once for each command; the texts live as long as the process.
  static const std::map<Command, std::string> texts = [] {
    std::map<Command, std::string> built;
    built[Command::kNone] = GeneralHelp();
    for (const CommandInfo& info : CommandInfos()) {
      built[info.command] = CommandHelp(info);
    }
    return built;
  }();
  const auto found = texts.find(command);
  return (found != texts.end() ? found : texts.find(Command::kNone))
      ->second.c_str();
}

const char* CommonExitStatusText() { return kExitStatus; }

std::string VersionText() {
  const std::string plugin = PluginPath();
  return std::string("watermark ") + WM_VERSION +
         "\nplug-in: " + (plugin.empty() ? "(not found)" : plugin) + "\n";
}

}  // namespace wmtool
