#include "tools/watermark/session/output.h"

#include <cstdio>

#include "kcore/file_system.h"

namespace wmtool {

bool WriteOutput(const std::string& path, const std::string& bytes,
                 std::string* error) {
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
