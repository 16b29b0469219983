// watermark: the command-line viewer of watermark definitions.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "kcore/temp_files.h"
#include "tools/watermark/command_line.h"
#include "tools/watermark/commands.h"
#include "tools/watermark/help.h"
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
  return wmtool::InfoOf(options.command)->run(options);
}

// An interrupted command leaves none of its temporary files (downloads,
// outputs not yet complete) and exits with the usual status of 128 + the
// signal. Only async-signal-safe calls.
extern "C" void OnInterrupt(int signal_number) {
  kcore::TempFiles::RemoveAll();
  static const char kMessage[] = "watermark: interrupted\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  ::_exit(128 + signal_number);
}

void HandleInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigfillset(&action.sa_mask);  // one handler at a time
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (watermark models | head) makes writes fail
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  HandleInterrupts();
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    return wmtool::Report(wmtool::kExitInternal,
                          std::string("internal error: ") + e.what());
  }
}
