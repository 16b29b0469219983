#include "tools/watermark/stamp/stamp_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "kcore/file_system.h"
#include "kplat/settings.h"
#include "tools/watermark/output.h"

namespace wmtool {
namespace {

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// A file without a name in the temporary folder; -1 with errno set when
// none can be made.
int UnnamedTempFile() {
  const std::string folder = kplat::Settings::GetTempFolder();
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Where the file system makes no unnamed files: one named for a moment.
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "wm-stdout", nullptr);
  if (path.empty()) return -1;
  const int named = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  const int failure = errno;
  ::unlink(path.c_str());
  errno = failure;
  return named;
}

}  // namespace

StampOutput::~StampOutput() {
  if (held_ >= 0) ::close(held_);
}

bool StampOutput::Open(const std::string& path, std::string* error) {
  path_ = path;
  if (!IsStandardStream(path)) return file_.Open(path, error);
  held_ = UnnamedTempFile();
  if (held_ < 0) {
    *error = "cannot hold the output for standard output in " +
             kplat::Settings::GetTempFolder() + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

bool StampOutput::Write(const char* data, size_t size) {
  if (held_ < 0) {
    if (file_.Write(data, size)) return true;
    failure_ = failure_ != 0 ? failure_ : (errno != 0 ? errno : EIO);
    return false;
  }
  if (failure_ == 0) failure_ = WriteAll(held_, data, size);
  return failure_ == 0;
}

std::string StampOutput::Error() const {
  const std::string where =
      IsStandardStream(path_) ? "the output held for standard output" : path_;
  return where + ": cannot write the file: " + ErrnoText(failure_);
}

bool StampOutput::Commit(std::string* error) {
  if (held_ < 0) return file_.Commit(error);
  int failure = failure_;
  char buffer[1 << 16];
  off_t at = 0;
  while (failure == 0) {
    const ssize_t n = ::pread(held_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    at += n;
    if (WriteAll(STDOUT_FILENO, buffer, static_cast<size_t>(n)) != 0) {
      *error = "cannot write to standard output";
      ::close(held_);
      held_ = -1;
      return false;
    }
  }
  ::close(held_);
  held_ = -1;
  if (failure != 0) {
    failure_ = failure;
    *error = Error();
    return false;
  }
  return true;
}

}  // namespace wmtool
