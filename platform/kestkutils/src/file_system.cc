#include "kcore/file_system.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "kcore/temp_files.h"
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

namespace {

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

// Writes all of `bytes` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The folder of `path`, for names made beside it: "." for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name for a new file in `folder` that is short whatever the final name
// is (a legal final name of 255 bytes leaves no room to add to it), and
// hidden from listings while it exists.
std::string TempNameIn(const std::string& folder) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Seeded from the system's random source (std::random_device probes the
  // processor first, which costs a virtual machine far more).
  static std::mt19937_64 random{[] {
    uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed)
      seed = static_cast<uint64_t>(::getpid()) ^
             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&seed));
    return seed;
  }()};
  static std::mutex mu;
  std::string name = folder + "/.wm-";
  std::lock_guard<std::mutex> lock(mu);
  for (int i = 0; i < 8; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Links the unnamed file `fd` (opened with O_TMPFILE) under a new name in
// `folder`; returns the name, or empty when that is not possible here.
std::string LinkUnnamed(int fd, const std::string& folder) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = TempNameIn(folder);  // moved out: no copy to fail
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0)
      return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

// Lists the new file `name` in TempFiles (`listing`). When there is no
// memory for that, removes the file and returns false.
bool ListNew(const std::string& name,
             std::unique_ptr<ListedTempFile>* listing) {
  try {
    listing->reset(new ListedTempFile(name));
    return true;
  } catch (...) {
    ::unlink(name.c_str());
    return false;
  }
}

// Writes `bytes` into a new file in `folder` and leaves it, whole and
// flushed, under a new temporary name there, which is listed in TempFiles
// (`listing`) until the caller renames or removes it. `mode`: the
// permissions to give it, or 0 for those of any new file. Returns 0 with
// the name in `name`, or the errno of the failure (leaving no file).
int WriteTempFile(const std::string& folder, const std::string& bytes,
                  mode_t mode, std::string* name,
                  std::unique_ptr<ListedTempFile>* listing) {
  // The new file gets the permissions any new file gets (the umask applies).
  constexpr mode_t kNewFileMode = 0666;
  const auto finish = [&](int fd) {
    int failure = WriteAll(fd, bytes);
    if (failure == 0 && mode != 0 && ::fchmod(fd, mode) != 0) failure = errno;
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    return failure;
  };
  // Preferably the file has no name until it is whole, so that even a
  // process killed while it writes (SIGKILL) leaves nothing behind.
  const int unnamed =
      ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (unnamed >= 0) {
    int failure = finish(unnamed);
    if (failure == 0) {
      *name = LinkUnnamed(unnamed, folder);
      if (!name->empty() && !ListNew(*name, listing)) {
        name->clear();
        failure = ENOMEM;
      }
    }
    if (::close(unnamed) != 0 && failure == 0) failure = errno;
    if (failure != 0 || name->empty()) {
      if (!name->empty()) ::unlink(name->c_str());
      listing->reset();
      name->clear();
      if (failure != 0) return failure;
      // Linking needs /proc: write it the ordinary way below.
    } else {
      return 0;
    }
  }
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    *name = TempNameIn(folder);
    fd = ::open(name->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                kNewFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int failure = errno;
    name->clear();
    return failure;
  }
  if (!ListNew(*name, listing)) {
    ::close(fd);
    name->clear();
    return ENOMEM;
  }
  int failure = finish(fd);
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    ::unlink(name->c_str());
    listing->reset();
    name->clear();
  }
  return failure;
}

}  // namespace

bool FileSystem::WriteFileAtomically(const std::string& path,
                                     const std::string& bytes,
                                     std::string* error) {
  const auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (path.empty()) return fail("no output file named");
  struct stat st;
  const bool replaces = ::stat(path.c_str(), &st) == 0;
  if (replaces && S_ISDIR(st.st_mode)) {
    return fail(path + ": cannot write the file: it is a folder");
  }
  if (replaces && !S_ISREG(st.st_mode)) {
    // A device, a pipe or a socket (/dev/stdout, a FIFO) is written into:
    // it cannot be replaced, and renaming over it would put a file in its
    // place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    int failure = fd < 0 ? errno : WriteAll(fd, bytes);
    if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
      return fail(path + ": cannot write the file: " + ErrnoText(failure));
    }
    return true;
  }
  // Through a symbolic link, the file it names is replaced, not the link.
  std::string target = path;
  struct stat link;
  if (replaces && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved != nullptr) {
      target = resolved;
      std::free(resolved);
    }
  }
  // A file that replaces a regular file keeps that file's permissions.
  const mode_t mode = replaces ? st.st_mode & 07777 : 0;
  std::string name;
  std::unique_ptr<ListedTempFile> listing;
  int failure = WriteTempFile(FolderOf(target), bytes, mode, &name, &listing);
  if (failure == 0 && ::rename(name.c_str(), target.c_str()) != 0) {
    failure = errno;
    ::unlink(name.c_str());
  }
  if (failure != 0) {
    return fail(path + ": cannot write the file: " + ErrnoText(failure));
  }
  return true;
}

}  // namespace kcore
