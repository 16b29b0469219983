// Takes arbitrary bytes as a command line, one argument per NUL-separated
// piece, through the command's parser. It must give either a parsed command
// whose every value is in its range, or a one-line reason, and the help of
// whatever command it names.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/watermark/cli/command_line.h"
#include "tools/watermark/cli/help.h"
#include "tools/watermark/cli/options.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

bool SizeInRange(const wmtool::Size& size) {
  return size.width >= 1 && size.width <= wmtool::kMaxSide &&
         size.height >= 1 && size.height <= wmtool::kMaxSide;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\0') {
      if (i > start || i < size) args.emplace_back(text + start, i - start);
      start = i + 1;
    }
  }
  wmtool::Options options;
  std::string error;
  if (!wmtool::ParseCommandLine(args, &options, &error)) {
    Require(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  Require(error.empty());
  const char* help = wmtool::HelpText(options.command);
  Require(help != nullptr && std::strlen(help) > 0);
  // No command: the general help is shown.
  if (options.help || options.version ||
      options.command == wmtool::Command::kNone) {
    return 0;
  }
  const wmtool::ViewOptions& view = options.view;
  Require(SizeInRange(view.size));
  if (view.print_area) Require(SizeInRange(*view.print_area));
  Require(view.print_offset_x <= wmtool::kMaxSide &&
          view.print_offset_y <= wmtool::kMaxSide);
  Require(std::isfinite(view.dpi) && view.dpi >= 1 && view.dpi <= 19200);
  Require(options.stamp.jobs <= wmtool::kMaxJobs);
  Require(options.stamp.quality >= 1 && options.stamp.quality <= 100);
  return 0;
}
