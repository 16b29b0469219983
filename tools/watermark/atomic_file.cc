/*
 * Replaces a file's contents in one step. The bytes go to a uniquely named temporary beside the
 * target, are synced, given the usual new-file permissions and renamed over the target, so readers
 * see the old file or the new one, never a partial write. On failure the temporary is removed and
 * error gets the path and the system's message; a folder is refused before anything is created.
 */
#include "tools/watermark/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace wmtool {
namespace {

// Turns an errno value into its text through the generic category.
std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         std::string* error) {
  if (path.empty()) {
    *error = "no output file named";
    return false;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = path + ": cannot write the file: it is a folder";
    return false;
  }
  // The temporary sits beside the target so the rename stays within one directory.
  std::string name = path + ".XXXXXX";
  // mkostemp overwrites the XXXXXX in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> templ(name.begin(), name.end());
  templ.push_back('\0');
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": cannot write the file: " + ErrnoText(errno);
    return false;
  }
  name = templ.data();
  size_t done = 0;
  int failure = 0;
  // write may take fewer bytes than asked, so the loop resumes from done. EINTR retries, and a
  // zero return with bytes left is reported as EIO.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Syncing before the rename keeps the name from pointing at data not yet on disk. Only the first
  // error is kept.
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  // umask is read by setting it and restoring it at once. With umask 022 the file gets 0666 & ~022
  // = 0644.
  if (failure == 0) {
    // mkostemp makes the file private to its owner; give it the permissions
    // of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(name.c_str(), 0666 & ~mask);
    if (::rename(name.c_str(), path.c_str()) != 0) failure = errno;
  }
  // Removing the temporary leaves the target as it was.
  if (failure != 0) {
    ::unlink(name.c_str());
    *error = path + ": cannot write the file: " + ErrnoText(failure);
    return false;
  }
  return true;
}

}  // namespace wmtool
