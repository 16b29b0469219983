#ifndef KCORE_FILE_READER_H_
#define KCORE_FILE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "kcore/ref_counted.h"
#include "kcore/symbol.h"

namespace kcore {

// Reads the bytes of a local file, or of a buffer in memory, from the start
// to the end. Reference-counted: whoever reads from it holds a counted
// reference while it reads. One thread at a time.
class FileReader : public RefCounted {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens the regular file at `path` for reading; `flags` is reserved (0)
  // and `buffer_size` is a hint for the size of reads. Closes what was open
  // before. Returns false, leaving the reader closed, when the file cannot
  // be opened or is not a regular file.
  bool Open(const Symbol& path, int flags = 0, unsigned buffer_size = 8192);

  // Serves `bytes` as the content, as if they were a file.
  void OpenMemory(std::string bytes);
  // Serves the `size` bytes at `data` as the content without copying them:
  // they must stay alive and unchanged until Close or another Open.
  void OpenMemoryView(const char* data, size_t size);

  // Closes the file. Safe to call when nothing is open.
  void Close();

  bool IsOpen() const { return fd_ >= 0 || in_memory_; }
  unsigned GetBufferSizeHint() const { return buffer_size_; }

  // Reads up to `size` bytes into `buffer`. Returns the number read; 0 at
  // the end of the input, when nothing is open, or when reading failed (then
  // `Failed` is true).
  size_t Read(char* buffer, size_t size);
  bool Failed() const { return failed_; }

 protected:
  ~FileReader() override;

 private:
  int fd_ = -1;
  bool in_memory_ = false;
  bool failed_ = false;
  unsigned buffer_size_ = 8192;
  std::string memory_;     // what OpenMemory was given
  std::string_view view_;  // the bytes served from memory
  size_t memory_pos_ = 0;
};

}  // namespace kcore

#endif  // KCORE_FILE_READER_H_
