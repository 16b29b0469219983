#include "kcore/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <system_error>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kplat/settings.h"

namespace kcore {
namespace {

// The permissions of any new file (the umask applies).
constexpr mode_t kNewFileMode = 0666;

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

// Writes all of `size` bytes to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<size_t>(n);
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

// A new file under a hidden name in `folder`, with that name in `name`;
// -1 with errno set when none can be made.
int CreateNamed(const std::string& folder, std::string* name) {
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    *name = TempNameIn(folder);
    fd = ::open(name->c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                kNewFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) name->clear();
  return fd;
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

// Links the unnamed file `fd` (opened with O_TMPFILE) under a new name in
// `folder`; returns the name, or empty when that is not possible here.
std::string LinkUnnamed(int fd, const std::string& folder) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = TempNameIn(folder);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0)
      return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

// Copies what `from` holds into `to`; 0 or the errno of the failure.
int CopyFile(int from, int to) {
  char buffer[1 << 16];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int failure = WriteAll(to, buffer, static_cast<size_t>(n)))
      return failure;
    at += n;
  }
}

}  // namespace

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& path, std::string* error) {
  Abandon();
  const auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (path.empty()) return fail("no output file named");
  path_ = path;
  struct stat st;
  const bool replaces = ::stat(path.c_str(), &st) == 0;
  if (replaces && S_ISDIR(st.st_mode)) {
    return fail(path + ": cannot write the file: it is a folder");
  }
  if (replaces && !S_ISREG(st.st_mode)) {
    // A device, a pipe or a socket (/dev/stdout, a FIFO) is written into:
    // it cannot be replaced, and renaming over it would put a file in its
    // place.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      return fail(path + ": cannot write the file: " + ErrnoText(errno));
    }
    in_place_ = true;
    return true;
  }
  // Through a symbolic link, the file it names is replaced, not the link.
  target_ = path;
  struct stat link;
  if (replaces && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved != nullptr) {
      target_ = resolved;
      std::free(resolved);
    }
  }
  // A file that replaces a regular file keeps that file's permissions.
  mode_ = replaces ? st.st_mode & 07777 : 0;
  folder_ = FolderOf(target_);
  // Preferably the file has no name until it is whole, so that even a
  // process killed while it writes (SIGKILL) leaves nothing behind.
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
  if (fd_ >= 0) {
    unnamed_ = true;
    return true;
  }
  fd_ = CreateNamed(folder_, &name_);
  if (fd_ < 0) {
    const int failure = errno;
    return fail(path + ": cannot write the file: " + ErrnoText(failure));
  }
  if (!ListNew(name_, &listing_)) {
    ::close(fd_);
    fd_ = -1;
    name_.clear();
    return fail(path + ": cannot write the file: out of memory");
  }
  return true;
}

bool AtomicFile::OpenHeld(int stream, std::string* error) {
  Abandon();
  path_ = "the output held for writing out whole";
  const std::string folder = kplat::Settings::GetTempFolder();
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // Where the file system makes no unnamed files: one named for a moment.
    const std::string path = FileSystem::MkTempFile(nullptr, "wm-held", "");
    if (!path.empty()) {
      fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      ::unlink(path.c_str());
    }
  }
  if (fd_ < 0) {
    if (error != nullptr) {
      *error = "cannot hold the output in " + folder + ": " + ErrnoText(errno);
    }
    return false;
  }
  held_for_ = stream;
  return true;
}

bool AtomicFile::Write(const char* data, size_t size) {
  if (fd_ < 0) return false;
  if (failure_ != 0) return false;
  // Writers hand over small pieces (a PDF writer, a token at a time): they
  // go to the file a buffer at a time.
  if (buffer_.size() + size > kBufferSize) {
    failure_ = Flush();
    if (failure_ == 0 && size >= kBufferSize) {
      failure_ = WriteAll(fd_, data, size);
      return failure_ == 0;
    }
  }
  if (failure_ == 0) buffer_.append(data, size);
  return failure_ == 0;
}

bool AtomicFile::WriteFrom(int fd, uint64_t offset, uint64_t size) {
  if (fd_ < 0 || failure_ != 0) return false;
  failure_ = Flush();
  loff_t from = static_cast<loff_t>(offset);
  bool by_system = true;
  while (failure_ == 0 && size > 0) {
    ssize_t n = -1;
    if (by_system) {
      n = ::copy_file_range(fd, &from, fd_, nullptr, size, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                    errno == EOPNOTSUPP || errno == EBADF)) {
        by_system = false;  // not between these two files: read and write
        continue;
      }
    } else {
      char chunk[1 << 16];
      n = ::pread(fd, chunk, std::min<uint64_t>(sizeof chunk, size), from);
      if (n > 0) {
        failure_ = WriteAll(fd_, chunk, static_cast<size_t>(n));
        from += n;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure_ = errno;
    if (n == 0) failure_ = EIO;  // it ends early
    if (n > 0) size -= static_cast<uint64_t>(n);
  }
  return failure_ == 0;
}

int AtomicFile::Flush() {
  const int failure = WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return failure;
}

bool AtomicFile::Commit(std::string* error) {
  if (fd_ < 0) {
    if (error != nullptr) *error = "no output file open";
    return false;
  }
  if (failure_ == 0) failure_ = Flush();
  int failure = failure_;
  if (held_for_ >= 0) {
    const int stream = held_for_;
    if (failure == 0) failure = CopyFile(fd_, stream);
    ::close(fd_);
    fd_ = -1;
    held_for_ = -1;
    failure_ = 0;
    if (failure != 0 && error != nullptr) {
      *error = "cannot write the output: " + ErrnoText(failure);
    }
    return failure == 0;
  } else if (in_place_) {
    if (::close(fd_) != 0 && failure == 0) failure = errno;
    fd_ = -1;
  } else {
    if (failure == 0 && mode_ != 0 && ::fchmod(fd_, mode_) != 0)
      failure = errno;
    if (failure == 0 && unnamed_) {
      name_ = LinkUnnamed(fd_, folder_);
      if (name_.empty()) {
        // Linking needs /proc: the bytes go into a named file instead.
        const int named = CreateNamed(folder_, &name_);
        if (named < 0) {
          failure = errno;
        } else {
          failure = ListNew(name_, &listing_) ? CopyFile(fd_, named) : ENOMEM;
          ::close(fd_);
          fd_ = named;
        }
      } else if (!ListNew(name_, &listing_)) {
        failure = ENOMEM;
      }
    }
    if (failure == 0 && ::fsync(fd_) != 0) failure = errno;
    if (::close(fd_) != 0 && failure == 0) failure = errno;
    fd_ = -1;
    if (failure == 0 && ::rename(name_.c_str(), target_.c_str()) != 0)
      failure = errno;
    if (failure != 0 && !name_.empty()) ::unlink(name_.c_str());
    listing_.reset();
    name_.clear();
  }
  unnamed_ = in_place_ = false;
  failure_ = 0;
  std::string().swap(buffer_);
  if (failure != 0) {
    if (error != nullptr) {
      *error = path_ + ": cannot write the file: " + ErrnoText(failure);
    }
    return false;
  }
  return true;
}

std::string AtomicFile::Error() const {
  return failure_ == 0
             ? ""
             : path_ + ": cannot write the file: " + ErrnoText(failure_);
}

void AtomicFile::Abandon() {
  std::string().swap(buffer_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  held_for_ = -1;
  if (!name_.empty()) ::unlink(name_.c_str());
  name_.clear();
  listing_.reset();
  unnamed_ = in_place_ = false;
  failure_ = 0;
}

}  // namespace kcore
