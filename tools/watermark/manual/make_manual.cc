// make_manual OUTDIR: writes the manual pages (OUTDIR/man1/watermark.1 and
// watermark-NAME.1 for each command) and the completions
// (OUTDIR/bash-completion/watermark, OUTDIR/zsh/_watermark) of the
// command, made from its tables. Run by the build; exits 1 after a line on
// standard error when a file cannot be written.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/watermark/manual/manual.h"

namespace {

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "make_manual: %s: %s\n", path.c_str(),
               std::strerror(errno));
  return false;
}

bool Write(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file != nullptr &&
            std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "make_manual: cannot write %s\n", path.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_manual OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  if (!MakeFolder(out) || !MakeFolder(out + "/man1") ||
      !MakeFolder(out + "/bash-completion") || !MakeFolder(out + "/zsh")) {
    return 1;
  }
  bool ok =
      Write(out + "/man1/watermark.1", wmtool::GeneralManualPage(WM_VERSION));
  for (const wmtool::CommandInfo& command : wmtool::CommandInfos()) {
    ok = Write(out + "/man1/watermark-" + command.name + ".1",
               wmtool::CommandManualPage(command, WM_VERSION)) &&
         ok;
  }
  ok =
      Write(out + "/bash-completion/watermark", wmtool::BashCompletion()) && ok;
  ok = Write(out + "/zsh/_watermark", wmtool::ZshCompletion()) && ok;
  return ok ? 0 : 1;
}
