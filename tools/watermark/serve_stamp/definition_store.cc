/*
 * Keeps, for each name, a private copy of the last usable version of its NAME.ini, so that a job
 * reads the bytes it started with even if the file changes meanwhile. Find is the one way into the
 * map. Under the lock it stats the file and compares the result with the stored Seen record. On
 * any difference it calls Refresh, which reads and checks the file, writes a numbered copy into
 * the copies folder and swaps in a new shared DefinitionCopy. LoadAll only runs Find for each
 * fitting file name, and Loaded counts the entries that hold a copy. A copy's file is unlinked
 * when the last shared_ptr to it goes, so replacing an entry's copy never removes a file that a
 * job still holds.
 */
#include "tools/watermark/serve_stamp/definition_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/lint/page_sections.h"
#include "tools/watermark/session/viewer_host.h"

namespace wmtool {
namespace {

constexpr char kExtension[] = ".ini";
constexpr size_t kMaxNameLength = 64;

// timespec has no operator==. A save within the same second differs from the last one only in
// tv_nsec, so both fields are compared.
bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Writes `bytes` to a new file `path` (mode 0600). False with a reason.
bool WriteNewFile(const std::string& path, const std::string& bytes,
                  std::string* error) {
  // O_EXCL makes an existing file an error instead of overwriting it. O_CLOEXEC keeps the
  // descriptor out of any program started by exec.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // write may take fewer bytes than asked, so it loops until all are written. EINTR is retried. A
  // zero return is treated as a full disk, and the partial file is removed.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = n < 0 ? std::strerror(errno) : "disk full";
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can report a delayed write error, so a failed close also discards the file.
  if (::close(fd) != 0) {
    *error = std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Runs when the last holder drops its shared_ptr: the entry replacing or erasing its copy, or a
// job that used it ending.
DefinitionCopy::~DefinitionCopy() { ::unlink(path_.c_str()); }

// Device and inode catch a file replaced by rename. Size and the two times catch writes in place.
// The change time also moves on metadata changes such as chmod; Refresh then finds the bytes
// unchanged and makes no new copy.
bool DefinitionStore::Seen::operator==(const Seen& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

DefinitionStore::DefinitionStore(std::string folder, std::string copies_folder,
                                 std::function<void(const std::string&)> log)
    : folder_(std::move(folder)),
      copies_folder_(std::move(copies_folder)),
      log_(std::move(log)) {}

// Checks byte by byte against ASCII ranges, so '.', '/' and any non-ASCII byte refuse the name:
// "report-2" passes, "a.b" does not.
bool DefinitionStore::IsName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool DefinitionStore::LoadAll(size_t* loaded, std::string* error) {
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) {
    *error = folder_ + ": cannot read the folder: " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  const std::string extension = kExtension;
  // "." and "..", and a file named just ".ini", fail the length or extension test. "a.b.ini" gives
  // "a.b", which IsName refuses.
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.size() <= extension.size() ||
        file.compare(file.size() - extension.size(), extension.size(),
                     extension) != 0) {
      continue;
    }
    const std::string name = file.substr(0, file.size() - extension.size());
    if (IsName(name)) names.push_back(name);
  }
  ::closedir(dir);
  // Each name goes through Find, which reads and logs it. An unusable file still gets an entry
  // with its reason, but only entries with a copy are counted.
  for (const std::string& name : names) Find(name);
  *loaded = Loaded();
  return true;
}

DefinitionStore::Found DefinitionStore::Find(const std::string& name) {
  Found found;
  // The name is checked before it is joined into a path, so the path cannot leave folder_.
  if (!IsName(name)) return found;
  const std::string path = folder_ + "/" + name + kExtension;
  struct stat st {};
  // The stat and any refresh happen under the lock. Two Finds for one changed file therefore read
  // it once: the second sees the Seen stored by the first.
  std::lock_guard<std::mutex> lock(mu_);
  if (::stat(path.c_str(), &st) != 0) {
    // Gone: no longer served.
    if (entries_.erase(name) > 0) log_(name + kExtension + ": removed");
    return found;
  }
  Seen seen;
  seen.device = st.st_dev;
  seen.inode = st.st_ino;
  seen.size = st.st_size;
  seen.modified = st.st_mtim;
  seen.changed = st.st_ctim;
  // operator[] creates an empty Entry for a new name. Its Seen has size -1, which no stat returns,
  // so a new entry is always refreshed.
  Entry& entry = entries_[name];
  if (!(entry.seen == seen)) Refresh(name, seen, entry);
  found.copy = entry.copy;
  found.reason = entry.broken;
  // Drops an entry left with neither a version in use nor a reason, so the map holds only names
  // that Find can report on.
  if (!entry.copy && entry.broken.empty()) entries_.erase(name);
  return found;
}

void DefinitionStore::Refresh(const std::string& name, const Seen& seen,
                              Entry& entry) {
  // Stored before reading, so an unusable file is not read or logged again until it changes again.
  entry.seen = seen;
  const std::string file = name + kExtension;
  std::string bytes;
  std::string error;
  // Uses the same byte limit as the viewer's loader.
  const uint64_t limit = ViewerHost::LoaderSettings().max_definition_bytes;
  std::optional<std::string> unusable;
  if (!ReadLocalFile(folder_ + "/" + file, limit, &bytes, &error)) {
    unusable = error;
  } else if (entry.copy && bytes == entry.bytes) {
    entry.broken.clear();
    return;  // touched, not changed
  } else {
    // An empty optional from DescribeNoPageSection means the bytes are usable and go on to be
    // copied.
    unusable = DescribeNoPageSection(bytes, ReadLocatedIni(bytes));
  }
  if (!unusable) {
    // versions_ counts copies across all names, so every copy path is new. If three copies have
    // been written, the next copy of "letter" is "letter.4.ini".
    const std::string copy_path = copies_folder_ + "/" + name + "." +
                                  std::to_string(++versions_) + kExtension;
    if (!WriteNewFile(copy_path, bytes, &error)) {
      unusable = "cannot keep a copy: " + error;
    } else {
      const bool had = entry.copy != nullptr;
      // Assigning releases the old copy. Its file is removed once no job holds it.
      entry.copy =
          std::make_shared<const DefinitionCopy>(copy_path, folder_ + "/");
      entry.bytes = std::move(bytes);
      entry.broken.clear();
      log_(file + (had ? ": read again" : ": read"));
      return;
    }
  }
  // The previous copy and bytes stay, so Find keeps returning that version together with this
  // reason.
  entry.broken = *unusable;
  log_(file + ": not used: " + *unusable +
       (entry.copy ? "; the version read before stays in use" : ""));
}

size_t DefinitionStore::Loaded() const {
  std::lock_guard<std::mutex> lock(mu_);
  size_t loaded = 0;
  for (const auto& entry : entries_) loaded += entry.second.copy ? 1 : 0;
  return loaded;
}

}  // namespace wmtool
