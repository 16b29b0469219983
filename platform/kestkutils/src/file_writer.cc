/*
 * Writes to a file through a buffer, or gathers everything in memory instead. Bytes collect until
 * the next piece would overflow the capacity; then the buffer is written out, and a piece at least
 * as large as the capacity goes straight to the file. The first failed write sets failed_, and
 * after that Write and Flush refuse until Close or Open resets it. LineWriter writes each line
 * through its writer, followed by a newline.
 */
#include "kcore/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kcore/line_writer.h"

namespace kcore {
namespace {

// Retries after EINTR and carries on after short writes; returns false on any other error.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SmartPtr<FileWriter> FileWriter::Construct() {
  return SmartPtr<FileWriter>(new FileWriter());
}

FileWriter::~FileWriter() { Close(); }

bool FileWriter::Open(const std::string& path, int /*flags*/,
                      unsigned buffer_size, bool truncate) {
  Close();
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // Without truncation the file is opened for appending, so its content is kept and writes go to
  // its end.
  const int mode =
      O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  int fd;
  do {
    fd = ::open(path.c_str(), mode, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  failed_ = false;
  capacity_ = buffer_size == 0 ? 8192 : buffer_size;
  buffer_.clear();
  buffer_.reserve(capacity_);
  return true;
}

void FileWriter::OpenMemory() {
  Close();
  memory_.clear();
  in_memory_ = true;
}

bool FileWriter::Flush() {
  if (fd_ < 0 || failed_) return false;
  if (!buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size()))
    failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool FileWriter::Write(const char* data, size_t size) {
  if (in_memory_) {
    memory_.append(data, size);
    return true;
  }
  if (fd_ < 0 || failed_) return false;
  if (buffer_.size() + size > capacity_) {
    if (!Flush()) return false;
    // Example: with a capacity of 8192 and 8000 bytes buffered, a 10000-byte piece first flushes
    // the 8000, then is written directly instead of being copied into the buffer.
    if (size >= capacity_) {
      if (!WriteAll(fd_, data, size)) failed_ = true;
      return !failed_;
    }
  }
  buffer_.append(data, size);
  return true;
}

bool FileWriter::Close() {
  in_memory_ = false;
  if (fd_ < 0) return true;
  bool ok = Flush();
  // Returns false if either the final flush or the close fails, but the descriptor is released
  // either way.
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  failed_ = false;
  buffer_.clear();
  return ok;
}

bool LineWriter::WriteLine(const std::string& line) {
  if (!writer_) return false;
  const bool ok = writer_->Write(line.data(), line.size());
  // The newline is written even when the line failed; the result is true only when both writes
  // succeed.
  return writer_->Write("\n", 1) && ok;
}

}  // namespace kcore
