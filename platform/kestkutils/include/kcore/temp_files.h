#ifndef KCORE_TEMP_FILES_H_
#define KCORE_TEMP_FILES_H_

#include <unistd.h>

#include <string>
#include <utility>

namespace kcore {

// The temporary files of the process that must not outlive it: downloads
// in progress or kept, and outputs being written beside their final name.
// Their owners list them here while they exist, so that a program that is
// interrupted (SIGINT, SIGTERM, SIGHUP) can remove them all from its signal
// handler before it exits (RemoveAll). The list has a fixed number of
// places; a file that finds none is simply not listed (its owner still
// removes it in the ordinary way). Thread-safe.
class TempFiles {
 public:
  // The number of files that can be listed at once.
  static constexpr int kCapacity = 256;

  TempFiles() = delete;

  // Lists `path` (an absolute path, or one relative to the current folder
  // that stays valid: the folder is never changed while files are listed).
  // Returns its place, for Unlist; -1 when the list is full or the path is
  // longer than the platform's longest path.
  static int List(const std::string& path);
  // Takes the file at `place` off the list (its owner has removed or
  // renamed it). -1 is ignored.
  static void Unlist(int place);

  // Removes every listed file from the disk and empties the list. Uses only
  // async-signal-safe calls, so a signal handler may call it; a file that
  // is listed or unlisted while it runs may or may not be removed.
  static void RemoveAll();

  // The number of files listed now.
  static int Count();
};

// A temporary file on the list for as long as the object lives. It does
// not remove the file: its owner does, before or after.
class ListedTempFile {
 public:
  explicit ListedTempFile(const std::string& path)
      : place_(TempFiles::List(path)) {}
  ~ListedTempFile() { TempFiles::Unlist(place_); }
  ListedTempFile(const ListedTempFile&) = delete;
  ListedTempFile& operator=(const ListedTempFile&) = delete;

 private:
  const int place_;
};

// A temporary file that its owner made, listed while the object lives and
// removed from the disk when it goes, however its scope is left (an
// exception included).
class ScopedTempFile {
 public:
  explicit ScopedTempFile(std::string path)
      : path_(std::move(path)), listed_(path_) {}
  ~ScopedTempFile() { ::unlink(path_.c_str()); }
  ScopedTempFile(const ScopedTempFile&) = delete;
  ScopedTempFile& operator=(const ScopedTempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  const std::string path_;
  const ListedTempFile listed_;
};

}  // namespace kcore

#endif  // KCORE_TEMP_FILES_H_
