#ifndef KCORE_FILE_WRITER_H_
#define KCORE_FILE_WRITER_H_

#include <cstddef>
#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"

namespace kcore {

// Writes bytes to a local file through a buffer. Reference-counted. One
// thread at a time.
class FileWriter : public RefCounted {
 public:
  // A new writer with nothing open.
  static SmartPtr<FileWriter> Construct();

  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Opens `path` for writing; `flags` is reserved (0), `buffer_size` is
  // the size of the write buffer, and `truncate` empties an existing file
  // (otherwise writes append to it). Creates the file when it is missing.
  // Closes what was open before. Returns false when the file cannot be
  // opened.
  bool Open(const std::string& path, int flags = 0, unsigned buffer_size = 8192,
            bool truncate = true);

  // Collects what is written in memory instead of a file, until Close or
  // another Open; `GetMemory` gives it. Closes what was open before.
  void OpenMemory();
  const std::string& GetMemory() const { return memory_; }

  // Writes `size` bytes. Returns false when nothing is open or the write
  // failed; once a write failed, every later one and `Close` fail too.
  bool Write(const char* data, size_t size);

  // Flushes and closes. Returns false when a write, the flush or the close
  // failed (the file may then be incomplete). Safe when nothing is open.
  bool Close();

  bool IsOpen() const { return fd_ >= 0 || in_memory_; }

 protected:
  FileWriter() = default;
  ~FileWriter() override;

 private:
  bool Flush();

  int fd_ = -1;
  bool in_memory_ = false;
  std::string memory_;
  bool failed_ = false;
  std::string buffer_;
  size_t capacity_ = 8192;
};

}  // namespace kcore

#endif  // KCORE_FILE_WRITER_H_
