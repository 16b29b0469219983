// watermark: the command-line viewer of watermark definitions.

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/watermark/commands.h"
#include "tools/watermark/help.h"
#include "tools/watermark/lint_command.h"
#include "tools/watermark/options.h"
#include "tools/watermark/status.h"

namespace {

int Run(const std::vector<std::string>& args) {
  wmtool::Options options;
  std::string error;
  if (!wmtool::ParseCommandLine(args, &options, &error)) {
    return wmtool::Report(wmtool::kExitUsage, error);
  }
  if (options.version) {
    std::fputs(wmtool::VersionText().c_str(), stdout);
    return wmtool::kExitOk;
  }
  if (options.help || options.command == wmtool::Command::kNone) {
    std::fputs(wmtool::HelpText(options.command), stdout);
    return wmtool::kExitOk;
  }
  switch (options.command) {
    case wmtool::Command::kRender:
      return wmtool::RunRender(options);
    case wmtool::Command::kModels:
      return wmtool::RunModels(options);
    case wmtool::Command::kFill:
      return wmtool::RunFill(options);
    case wmtool::Command::kMigrate:
      return wmtool::RunMigrate(options);
    case wmtool::Command::kLint:
      return wmtool::RunLint(options);
    case wmtool::Command::kNone:
      break;
  }
  return wmtool::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (watermark models | head) makes writes fail
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    return wmtool::Report(wmtool::kExitInternal,
                          std::string("internal error: ") + e.what());
  }
}
