#include "kcore/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "kplat/settings.h"

namespace kcore {

std::string FileSystem::MkTempFile(const char* folder, const char* prefix,
                                   const char* extension) {
  const std::string pre = prefix != nullptr ? prefix : "";
  const std::string ext = extension != nullptr && *extension != '\0'
                              ? std::string(".") + extension
                              : std::string();
  if (pre.find('/') != std::string::npos || ext.find('/') != std::string::npos)
    return {};
  std::string dir = folder != nullptr && *folder != '\0'
                        ? std::string(folder)
                        : kplat::Settings::GetTempFolder();
  if (dir.empty()) return {};
  if (dir.back() != '/') dir += '/';

  std::string templ = dir + pre + "XXXXXX" + ext;
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // mkstemps creates the file with O_CREAT | O_EXCL: never an existing one.
  const int fd = ::mkstemps(buf.data(), static_cast<int>(ext.size()));
  if (fd < 0) return {};
  ::close(fd);
  return std::string(buf.data());
}

namespace {

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

}  // namespace

bool FileSystem::WriteFileAtomically(const std::string& path,
                                     const std::string& bytes,
                                     std::string* error) {
  const auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (path.empty()) return fail("no output file named");
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return fail(path + ": cannot write the file: it is a folder");
  }
  std::string name = path + ".XXXXXX";
  std::vector<char> templ(name.begin(), name.end());
  templ.push_back('\0');
  const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0)
    return fail(path + ": cannot write the file: " + ErrnoText(errno));
  name = templ.data();
  size_t done = 0;
  int failure = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0) {
    // mkostemp makes the file private to its owner; give it the permissions
    // of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(name.c_str(), 0666 & ~mask);
    if (::rename(name.c_str(), path.c_str()) != 0) failure = errno;
  }
  if (failure != 0) {
    ::unlink(name.c_str());
    return fail(path + ": cannot write the file: " + ErrnoText(failure));
  }
  return true;
}

}  // namespace kcore
