#ifndef TOOLS_WATERMARK_MANUAL_MANUAL_H_
#define TOOLS_WATERMARK_MANUAL_MANUAL_H_

#include <string>

#include "tools/watermark/cli/commands.h"

namespace wmtool {

// The manual pages and shell completions of `watermark`, made from the
// command and option tables (cli/), so that they say what --help says and
// list exactly the commands and options that the command line accepts.

// The page watermark(1): the commands, --help, --version, the exit status.
std::string GeneralManualPage(const std::string& version);

// The page watermark-NAME(1) of `command`: its usage, description, options
// under the headings of its --help, and exit status.
std::string CommandManualPage(const CommandInfo& command,
                              const std::string& version);

// The bash completion script (for bash-completion's completions folder):
// commands after `watermark`, each command's options after it, files
// otherwise.
std::string BashCompletion();

// The zsh completion function _watermark (for a folder on $fpath): the
// same, with each command's and option's help line.
std::string ZshCompletion();

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_MANUAL_MANUAL_H_
