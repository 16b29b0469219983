#include "tools/watermark/session/output.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "kcore/file_system.h"

namespace wmtool {

std::string FolderOutputReason(const std::string& path) {
  struct stat st;
  if (IsStandardStream(path) || ::stat(path.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return std::string();
  }
  return path + ": is a folder; -o names the output file";
}

bool WriteOutput(const std::string& path, const std::string& bytes,
                 std::string* error) {
  std::string folder = FolderOutputReason(path);
  if (!folder.empty()) {
    *error = std::move(folder);
    return false;
  }
  if (!IsStandardStream(path)) {
    return kcore::FileSystem::WriteFileAtomically(path, bytes, error);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    *error = "cannot write to standard output";
    return false;
  }
  return true;
}

}  // namespace wmtool
