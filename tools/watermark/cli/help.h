#ifndef TOOLS_WATERMARK_CLI_HELP_H_
#define TOOLS_WATERMARK_CLI_HELP_H_

#include <string>

#include "tools/watermark/cli/options.h"

namespace wmtool {

// The --help text of `command` (the general one for Command::kNone), ending
// with a line break.
const char* HelpText(Command command);

// The exit status that every command shares, as the end of its --help
// (CommandInfo::exit_status is null for those that say nothing more).
const char* CommonExitStatusText();

// The --version text: the command's version and the plug-in it uses, one
// per line, ending with a line break.
std::string VersionText();

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CLI_HELP_H_
