#ifndef KCORE_FILE_READER_H_
#define KCORE_FILE_READER_H_

#include <cstddef>
#include <cstdint>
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
  // the end of the input, when nothing is open, or once reading has failed
  // (then `Failed` is true, and every later Read returns 0 too).
  size_t Read(char* buffer, size_t size);
  // Whether a read failed: the system reported an error, or the file ended
  // before the size it had when it was opened (it was cut while being
  // read). Whoever reads a file whole must look at this at the end: the
  // bytes served before a failure are only a part of it. Close clears it.
  bool Failed() const { return failed_; }
  // Why reading failed, in one line ("Input/output error"); empty while it
  // has not.
  std::string GetFailure() const;

  // For tests of the readers of files: every file opened from now on fails
  // (as with EIO) once `bytes` of it have been served; a negative value
  // stops this. Memory input is never failed.
  static void FailFilesAfterForTesting(long long bytes);

 protected:
  ~FileReader() override;

 private:
  // Marks the reader failed with `error` (an errno; 0: cut while read).
  // Returns 0, what Read then returns.
  size_t Fail(int error);

  int fd_ = -1;
  bool in_memory_ = false;
  bool failed_ = false;
  int error_ = 0;  // errno of the failure; 0 for a file cut while read
  uint64_t opened_size_ = 0;  // the file's size when it was opened
  uint64_t served_ = 0;       // bytes of the file served so far
  int64_t fail_after_ = -1;   // FailFilesAfterForTesting at Open
  unsigned buffer_size_ = 8192;
  std::string memory_;     // what OpenMemory was given
  std::string_view view_;  // the bytes served from memory
  size_t memory_pos_ = 0;
};

}  // namespace kcore

#endif  // KCORE_FILE_READER_H_
