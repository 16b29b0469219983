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

  // Writes `bytes` to `path` whole or not at all, in one part of a
  // kcore::AtomicFile (which says how). Returns false, leaving `path` as it
  // was and no temporary file behind, with a one-line reason naming `path`
  // in `error` when given.
  [[nodiscard]] static bool WriteFileAtomically(const std::string& path,
                                                const std::string& bytes,
                                                std::string* error);
};

}  // namespace kcore

#endif  // KCORE_FILE_SYSTEM_H_
