// watermark serve: a live preview of a definition in the browser.

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "tools/watermark/cli/commands.h"
#include "tools/watermark/serve/preview_server.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/status.h"

namespace wmtool {
namespace {

// The signals that stop the preview: waited for by the command's own
// thread, so that it stops in order (streams closed, lint and check
// ended, the viewer shut down, the snapshot removed).
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// This program, for running lint and check beside the preview.
std::string ThisProgram() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "/proc/self/exe";
  return std::string(path, static_cast<size_t>(n));
}

// A server runs for hours and draws again and again: unlike the other
// commands, it gives freed memory back to the system, and its many
// connection threads share a few heaps instead of one each.
void TuneHeapForServing() {
  ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
  ::mallopt(M_TOP_PAD, 1 << 20);
  ::mallopt(M_ARENA_MAX, 4);
}

}  // namespace

int RunServe(const Options& options) {
  Definition definition;
  Failure failure;
  if (!ResolveDefinition(options.definition, &definition, &failure)) {
    return Report(failure);
  }
  if (definition.remote || definition.standard_input_copy) {
    return Report(
        kExitUsage,
        definition.shown + ": serve watches a local file for saves; name one");
  }
  if (options.view.print || options.view.print_area ||
      options.view.has_print_offset) {
    return Report(kExitUsage,
                  "serve draws the print side of the page shape its page "
                  "picks; --print, --print-area and --print-offset are for "
                  "render");
  }
  TuneHeapForServing();
  // Blocked before any thread starts, so that every thread inherits it
  // and only the wait below takes the signals.
  const sigset_t stop = StopSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stop, &previous);

  PreviewServer::Config config;
  config.definition = definition;
  config.view = options.view;
  config.serve = options.serve;
  config.program = ThisProgram();
  std::string error;
  std::unique_ptr<PreviewServer> server = PreviewServer::Start(config, &error);
  if (!server) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return Report(kExitUsage,
                  "cannot serve " + definition.shown + ": " + error);
  }
  if (options.serve.listen != "127.0.0.1") {
    Warn("listening on " + options.serve.listen +
         ": anyone who can reach that address and has the page's address "
         "sees the definition and its pictures");
  }
  std::printf("%s\n", server->url().c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "watermark serve: showing %s; stop with Ctrl-C\n",
               definition.shown.c_str());

  const auto idle = std::chrono::minutes(options.serve.idle_exit_minutes);
  int signal_number = 0;
  for (;;) {
    const timespec second = {1, 0};
    const int got = sigtimedwait(&stop, nullptr, &second);
    if (got > 0) {
      signal_number = got;
      break;
    }
    if (options.serve.idle_exit_minutes > 0 && server->IdleFor(idle)) {
      std::fprintf(stderr, "watermark serve: idle for %u minute%s; stopping\n",
                   options.serve.idle_exit_minutes,
                   options.serve.idle_exit_minutes == 1 ? "" : "s");
      break;
    }
  }
  server->Stop();
  server.reset();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return signal_number != 0 ? 128 + signal_number : kExitOk;
}

}  // namespace wmtool
