/*
 * Serves bytes from an open regular file or from memory, either an owned copy or a borrowed view.
 * Every opener closes first, so a reader holds one source at a time. Read takes bytes from memory
 * when it is set, and otherwise from the descriptor. On a file read it records why reading stopped
 * early, and GetFailure turns that into text.
 */
#include "kcore/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace kcore {
namespace {

// A byte count after which file reads fail with EIO, or -1 for no limit. Open copies it, so
// readers that are already open keep the limit they started with.
std::atomic<long long> g_fail_files_after{-1};

}  // namespace

void FileReader::FailFilesAfterForTesting(long long bytes) {
  g_fail_files_after.store(bytes < 0 ? -1 : bytes);
}

std::string FileReader::GetFailure() const {
  if (!failed_) return std::string();
  if (error_ == 0) return "the file became shorter while it was read";
  return std::error_code(error_, std::generic_category()).message();
}

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const Symbol& path, int /*flags*/, unsigned buffer_size) {
  Close();
  // A path with an embedded NUL would open a shorter name, so it is refused.
  if (path.empty() ||
      std::memchr(path.str().data(), '\0', path.size()) != nullptr)
    return false;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  // Only regular files are read, because the size taken here is what Read later compares against
  // to notice that the file was cut.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  buffer_size_ = buffer_size == 0 ? 8192 : buffer_size;
  opened_size_ = static_cast<uint64_t>(st.st_size);
  fail_after_ = g_fail_files_after.load();
  return true;
}

void FileReader::OpenMemory(std::string bytes) {
  Close();
  memory_ = std::move(bytes);
  view_ = memory_;
  memory_pos_ = 0;
  in_memory_ = true;
}

void FileReader::OpenMemoryView(const char* data, size_t size) {
  Close();
  // A null pointer gives an empty view, whatever size is passed.
  view_ = std::string_view(data, data == nullptr ? 0 : size);
  memory_pos_ = 0;
  in_memory_ = true;
}

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  in_memory_ = false;
  failed_ = false;
  error_ = 0;
  opened_size_ = 0;
  served_ = 0;
  fail_after_ = -1;
  memory_.clear();
  view_ = std::string_view();
  memory_pos_ = 0;
}

size_t FileReader::Read(char* buffer, size_t size) {
  if (size == 0) return 0;
  if (in_memory_) {
    const size_t n = std::min(size, view_.size() - memory_pos_);
    if (n > 0) std::memcpy(buffer, view_.data() + memory_pos_, n);
    memory_pos_ += n;
    return n;
  }
  if (fd_ < 0 || failed_) return 0;
  if (fail_after_ >= 0) {
    // Example: with a limit of 100 and 60 bytes served, 40 are left, so a 64-byte request is cut
    // to 40. The next call finds 0 left and fails with EIO.
    const uint64_t left = static_cast<uint64_t>(fail_after_) - served_;
    if (left == 0) return Fail(EIO);
    size = std::min<uint64_t>(size, left);
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) {
      served_ += static_cast<uint64_t>(n);
      return static_cast<size_t>(n);
    }
    if (n == 0) {
      // The end of a file that is shorter now than when it was opened: it
      // was cut while being read, and what was served is not all of it.
      struct stat st;
      if (served_ < opened_size_ && ::fstat(fd_, &st) == 0 &&
          static_cast<uint64_t>(st.st_size) < opened_size_) {
        return Fail(0);
      }
      return 0;
    }
    if (errno != EINTR) return Fail(errno);
  }
}

size_t FileReader::Fail(int error) {
  failed_ = true;
  error_ = error;
  return 0;
}

}  // namespace kcore
