#include "kcore/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kcore {

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const Symbol& path, int /*flags*/, unsigned buffer_size) {
  Close();
  if (path.empty() ||
      std::memchr(path.str().data(), '\0', path.size()) != nullptr)
    return false;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  buffer_size_ = buffer_size == 0 ? 8192 : buffer_size;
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
  view_ = std::string_view(data, data == nullptr ? 0 : size);
  memory_pos_ = 0;
  in_memory_ = true;
}

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  in_memory_ = false;
  failed_ = false;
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
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) {
      failed_ = true;
      return 0;
    }
  }
}

}  // namespace kcore
