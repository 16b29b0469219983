#include "tools/watermark/lint_command.h"

#include <cstdio>

#include "tools/watermark/status.h"

namespace wmtool {

int RunLint(const Options& /*options*/) {
  // The analysis is a library of its own (tools/watermark/lint/), joined
  // here once it is available.
  std::fputs("lint: not available yet\n", stderr);
  return kExitUsage;
}

}  // namespace wmtool
