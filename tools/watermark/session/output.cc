/*
 * Checks and writes the command's output, which is either a named file or standard output when the
 * path names the standard stream. CheckOutputPath can run before any work to catch a target that
 * cannot be written. WriteOutput then refuses a folder, writes a file atomically, or writes to
 * stdout and flushes it.
 */
#include "tools/watermark/session/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "kcore/file_system.h"

namespace wmtool {

std::string FolderOutputReason(const std::string& path) {
  struct stat st;
  // An empty result means no folder was found: standard output, a path that does not exist, or
  // anything that is not a directory.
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
  // The flush makes a write error show up here rather than at exit.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    *error = "cannot write to standard output";
    return false;
  }
  return true;
}

bool CheckOutputPath(const std::string& path, std::string* error) {
  if (IsStandardStream(path)) return true;
  const auto fail = [&](const std::string& reason) {
    *error = path + ": cannot write the file: " + reason;
    return false;
  };
  if (path.empty()) {
    *error = "no output file named";
    return false;
  }
  struct stat st;
  // An existing regular file goes on to the folder check, as does a missing one, since the file
  // would be created in that folder.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail("it is a folder");
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe is written into as it is.
      return ::access(path.c_str(), W_OK) == 0
                 ? true
                 : fail(std::generic_category().message(errno));
    }
  }
  const size_t slash = path.rfind('/');
  // Examples: "out.png" gives ".", "/out.png" gives "/", and "a/b.png" gives "a".
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) {
    return fail("its folder " + folder + ": " +
                std::generic_category().message(errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(folder + " is not a folder");
  // Creating a file in the folder needs both write and search permission on it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return fail("its folder " + folder + ": " +
                std::generic_category().message(errno));
  }
  return true;
}

}  // namespace wmtool
