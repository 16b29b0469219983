#ifndef KCORE_ATOMIC_FILE_H_
#define KCORE_ATOMIC_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kcore {

class ListedTempFile;

// A file written in parts that replaces its target whole or not at all:
// what is written goes into a new file in the target's folder, which is
// flushed to disk and renamed over the target by Commit, so that readers
// see the old file or the whole new one. The new file has no name while it
// is written where the file system allows it (so that not even a killed
// process leaves a part behind), and otherwise a short hidden one (".wm-"
// and 8 characters, so any legal target works), listed in kcore::TempFiles
// until it is renamed or removed. A file that replaces a regular file keeps
// that file's permissions; a new file gets those of any new file (the umask
// applies). Through a symbolic link the file it names is replaced, and a
// target that is a device, a pipe or a socket (/dev/stdout, a FIFO) is
// written into as it is, which cannot be whole or nothing.
//
// An object that is destroyed before Commit removes what it wrote and
// leaves the target as it was. One thread at a time.
class AtomicFile {
 public:
  AtomicFile();
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts a new file that is to replace `path`: checks that `path` is not
  // a folder and that its folder exists and takes a new file, which is made
  // there at once. Returns false with a one-line reason naming `path` in
  // `error` (when given) when it cannot; nothing is then open. Abandons
  // what was open before.
  bool Open(const std::string& path, std::string* error = nullptr);

  // Starts a file with no name in the platform's temporary folder that
  // Commit copies whole into `stream` (standard output, say), so that a
  // failure before it writes nothing there either. Returns false with a
  // one-line reason in `error` (when given) when no such file can be made.
  bool OpenHeld(int stream, std::string* error = nullptr);

  // Appends `size` bytes, through a buffer of kBufferSize bytes. Returns
  // false when nothing is open or a write failed; once one failed, every
  // later one and Commit fail too (with the reason of the first).
  bool Write(const char* data, size_t size);

  // Appends `size` bytes of the file `fd` from `offset`, copied by the
  // system where it can (without passing through this process). Fails as
  // Write does, and when `fd` has fewer bytes there.
  bool WriteFrom(int fd, uint64_t offset, uint64_t size);

  // Flushes the new file to disk and puts it in the target's place.
  // Returns false, removing the new file and leaving the target as it was,
  // with a one-line reason naming the target in `error` (when given) when
  // a write, the flush or the rename failed. Nothing is open afterwards.
  bool Commit(std::string* error = nullptr);

  // Removes what was written; the target stays as it was. Safe when
  // nothing is open.
  void Abandon();

  // Why the first failed Write failed, naming the file; empty when none
  // has.
  std::string Error() const;

  bool IsOpen() const { return fd_ >= 0; }

 private:
  static constexpr size_t kBufferSize = size_t{1} << 16;

  // Writes out the buffer; 0 or the errno of the failure.
  int Flush();

  std::string path_;    // as given, for messages
  std::string target_;  // the file replaced (a link's target)
  std::string name_;    // the new file's name; empty while it has none
  std::string folder_;
  int fd_ = -1;
  bool unnamed_ = false;   // made with O_TMPFILE
  bool in_place_ = false;  // a device or pipe written into
  int held_for_ = -1;      // the stream a held file goes to
  mode_t mode_ = 0;        // permissions to give it; 0: a new file's
  int failure_ = 0;        // errno of the first failed write
  std::string buffer_;     // written, not yet in the file
  std::unique_ptr<ListedTempFile> listing_;
};

}  // namespace kcore

#endif  // KCORE_ATOMIC_FILE_H_
