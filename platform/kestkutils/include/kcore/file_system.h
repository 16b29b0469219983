#ifndef KCORE_FILE_SYSTEM_H_
#define KCORE_FILE_SYSTEM_H_

#include <string>

namespace kcore {

class FileSystem {
 public:
  // Creates a new, empty file named `prefix` + six random characters + "."
  // + `extension` (no dot when `extension` is null or empty) in `folder`,
  // or, when `folder` is null or empty, in the platform's temporary folder
  // (kplat::Settings). Creation is atomic and exclusive: an existing file is
  // never reused or overwritten. Returns the file's path; empty when it
  // could not be created, or when `prefix` or `extension` holds a '/'.
  // The caller owns the file and removes it.
  static std::string MkTempFile(const char* folder, const char* prefix,
                                const char* extension);

  // Writes `bytes` to `path` whole or not at all: into a new file in the
  // same folder, flushed to disk and then renamed over `path`, so that
  // readers see the old file or the whole new one. The new file has no name
  // while it is written where the file system allows it (so that not even
  // a killed process leaves a part behind), and otherwise a short hidden
  // one (".wm-" and 8 characters, so any legal `path` works), listed in
  // kcore::TempFiles until the rename. A file that replaces a regular file
  // keeps that file's permissions; a new file gets those of any new file
  // (the umask applies). Through a symbolic link the file it names is
  // replaced, and a `path` that is a device, a pipe or a socket
  // (/dev/stdout, a FIFO) is written into as it is, which cannot be whole
  // or nothing. Returns false, leaving `path` as it was and no
  // temporary file behind, with a one-line reason naming `path` in `error`
  // when given.
  [[nodiscard]] static bool WriteFileAtomically(const std::string& path,
                                                const std::string& bytes,
                                                std::string* error);
};

}  // namespace kcore

#endif  // KCORE_FILE_SYSTEM_H_
