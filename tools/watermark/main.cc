// watermark: the command-line viewer of watermark definitions.

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "kcore/temp_files.h"
#include "kestfont/font_lib.h"
#include "tools/watermark/cli/command_line.h"
#include "tools/watermark/cli/commands.h"
#include "tools/watermark/cli/help.h"
#include "tools/watermark/cli/options.h"
#include "tools/watermark/serve_stamp/stamp_worker.h"
#include "tools/watermark/session/status.h"

namespace {

int Run(const std::vector<std::string>& args) {
  // A worker of serve-stamp, started by the service itself.
  if (!args.empty() && args[0] == wmtool::kStampWorkerArgument) {
    return wmtool::RunStampWorker(args);
  }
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
  const wmtool::CommandInfo* command = wmtool::InfoOf(options.command);
  if (command->uses_fonts) kestfont::FontLib::LoadInBackground();
  return command->run(options);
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

// The command is short-lived and memory it frees is soon asked for again:
// qpdf (stamp) and the decoders free and allocate large buffers in turn.
// With glibc's defaults the top of the heap went back to the system and
// was taken again thousands of times per PDF, and each time the system
// flushes the address translations of every processor the command's
// threads ran on (3,400 brk calls and 70% of a 200-page stamp's time).
// The heap now gives back only more than 256 MiB free at its top, and grows
// 16 MiB at a time (address space only, until touched). What the process
// holds at its peak is unchanged.
void TuneHeap() {
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  TuneHeap();
  // A reader that goes away (watermark models | head) makes writes fail
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  HandleInterrupts();
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    return wmtool::Report(wmtool::kExitInternal, "out of memory");
  } catch (const std::exception& e) {
    return wmtool::Report(wmtool::kExitInternal,
                          std::string("internal error: ") + e.what());
  }
}
