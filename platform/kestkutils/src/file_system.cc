#include "kcore/file_system.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kcore/atomic_file.h"
#include "kplat/settings.h"

namespace kcore {

std::string FileSystem::MkTempFile(const char* folder, const char* prefix,
                                   const char* extension) {
  const std::string pre = prefix != nullptr ? prefix : "";
  const std::string ext = extension != nullptr && *extension != '\0'
                              ? std::string(".") + extension
                              : std::string();
  if (pre.find('/') != std::string::npos || ext.find('/') != std::string::npos)
    return {};
  std::string dir = folder != nullptr && *folder != '\0'
                        ? std::string(folder)
                        : kplat::Settings::GetTempFolder();
  if (dir.empty()) return {};
  if (dir.back() != '/') dir += '/';

  std::string templ = dir + pre + "XXXXXX" + ext;
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // mkstemps creates the file with O_CREAT | O_EXCL: never an existing one.
  const int fd = ::mkstemps(buf.data(), static_cast<int>(ext.size()));
  if (fd < 0) return {};
  ::close(fd);
  return std::string(buf.data());
}

bool FileSystem::WriteFileAtomically(const std::string& path,
                                     const std::string& bytes,
                                     std::string* error) {
  AtomicFile file;
  if (!file.Open(path, error)) return false;
  file.Write(bytes.data(), bytes.size());  // a failure is Commit's to tell
  return file.Commit(error);
}

}  // namespace kcore
