#ifndef TOOLS_WATERMARK_CLI_OPTION_TABLE_H_
#define TOOLS_WATERMARK_CLI_OPTION_TABLE_H_

#include <string>
#include <vector>

#include "tools/watermark/cli/options.h"

namespace wmtool {

// The part of a command's --help that lists an option (CommandInfo names
// each part's heading).
enum class HelpSection {
  kOutputs,   // where the result goes, and in what form
  kSettings,  // what the view shows and how it is drawn
};

// One option of the command line. An option that reads differently for
// some commands (its help, what it accepts) has one row for each reading;
// no two rows of one name accept the same command.
struct OptionInfo {
  const char* name;  // given as "--NAME", "--NAME VALUE" or "--NAME=VALUE"
  char short_name;   // given as "-X VALUE" too; '\0' when there is none
  // What the help calls the value ("WxH"); nullptr for an option that
  // takes none.
  const char* value;
  unsigned commands;  // the CommandBit of each command that accepts it
  HelpSection section;
  // The help line, shown beside "--NAME VALUE"; each further line (after
  // '\n') is shown under the first.
  const char* help;
  // Sets in `options` what the option sets, from `value` (empty for an
  // option that takes none). Returns false with a one-line reason in
  // `error` for a value that is malformed or out of range, leaving
  // `options` unchanged.
  bool (*apply)(const std::string& value, Options* options, std::string* error);
  // More lines of help, made from another table (the scene kinds), shown
  // under `help` as its further lines are; null for none.
  std::string (*more_help)() = nullptr;
};

// The options of every command, in the order their help lists them.
const std::vector<OptionInfo>& OptionInfos();

// The row of `name` that `command` accepts; else any row of `name`, which
// `command` does not accept; nullptr for a name that no command takes.
const OptionInfo* FindOption(const std::string& name, Command command);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CLI_OPTION_TABLE_H_
