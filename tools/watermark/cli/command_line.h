#ifndef TOOLS_WATERMARK_CLI_COMMAND_LINE_H_
#define TOOLS_WATERMARK_CLI_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "tools/watermark/cli/options.h"

namespace wmtool {

// Parses `args` (the command line without the program name) into
// `options`, by the commands of commands.h and the options of
// option_table.h. Returns false with a one-line reason in `error` when the
// command is unknown, an option is unknown to the command or lacks its
// value, a value is malformed or out of range, or more than one
// definition is given; `options` may then be partly filled. A --help
// anywhere before "--" asks for help and skips the checks of the other
// options and of the definition's presence.
[[nodiscard]] bool ParseCommandLine(const std::vector<std::string>& args,
                                    Options* options, std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CLI_COMMAND_LINE_H_
