#include "tools/watermark/serve/file_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace wmtool {
namespace {

// What the folder of a watched file is told about: a file written and
// closed, made, removed, renamed in or out, changed in place or in its
// attributes; and the folder itself going away.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB |
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// The size of the reads of the file being hashed.
constexpr size_t kReadChunk = 64 * 1024;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FNV-1a over 64 bits: fast, and enough to tell an author's save from the
// content before it.
uint64_t Hash(uint64_t hash, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

FileContent ReadFileContent(const std::string& path, uint64_t max_bytes) {
  FileContent content;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return content;
  content.hash = 0xcbf29ce484222325ull;
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      content.readable = n == 0;
      break;
    }
    const uint64_t hashed = content.size < max_bytes
                                ? std::min<uint64_t>(static_cast<uint64_t>(n),
                                                     max_bytes - content.size)
                                : 0;
    content.hash = Hash(content.hash, buffer, static_cast<size_t>(hashed));
    content.size += static_cast<uint64_t>(n);
    if (content.size > max_bytes) {
      // Only the length of the rest counts.
      content.readable = true;
      break;
    }
  }
  ::close(fd);
  return content;
}

FileWatcher::FileWatcher(OnChange on_change, std::chrono::milliseconds quiet,
                         std::chrono::milliseconds longest)
    : on_change_(std::move(on_change)), quiet_(quiet), longest_(longest) {}

std::unique_ptr<FileWatcher> FileWatcher::Start(
    OnChange on_change, std::chrono::milliseconds quiet,
    std::chrono::milliseconds longest, std::string* error) {
  std::unique_ptr<FileWatcher> watcher(
      new FileWatcher(std::move(on_change), quiet, longest));
  watcher->inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  watcher->wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (watcher->inotify_fd_ < 0 || watcher->wake_fd_ < 0) {
    *error = "cannot watch files: " +
             std::error_code(errno, std::generic_category()).message();
    return nullptr;
  }
  try {
    watcher->thread_ = std::thread([w = watcher.get()] { w->Run(); });
  } catch (const std::system_error& e) {
    *error = std::string("cannot start the file watcher: ") + e.what();
    return nullptr;
  }
  return watcher;
}

FileWatcher::~FileWatcher() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
    (void)ignored;
    thread_.join();
  }
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::vector<std::string> FileWatcher::SetFiles(
    const std::vector<std::string>& paths) {
  // A file watched already keeps the content last seen: a save since then
  // has an event of its own on the way. The others are read before the
  // watches change, outside the lock (a picture may be large): a save
  // between the two is seen by both, and reported.
  std::map<std::string, FileContent> contents;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& path : paths) {
      const auto seen = contents_.find(path);
      if (seen != contents_.end()) contents[path] = seen->second;
    }
  }
  for (const std::string& path : paths) {
    if (contents.count(path) == 0) {
      contents[path] = ReadFileContent(path, UINT64_MAX);
    }
  }
  std::vector<std::string> failed;
  std::lock_guard<std::mutex> lock(mu_);
  std::map<std::string, std::set<std::string>> wanted;
  for (const std::string& path : paths) {
    wanted[FolderOf(path)].insert(NameOf(path));
  }
  // Folders no longer wanted lose their watch.
  for (auto it = folder_watches_.begin(); it != folder_watches_.end();) {
    if (wanted.count(it->first) == 0) {
      ::inotify_rm_watch(inotify_fd_, it->second);
      names_by_watch_.erase(it->second);
      it = folder_watches_.erase(it);
    } else {
      ++it;
    }
  }
  files_.clear();
  names_by_watch_.clear();
  for (const auto& folder : wanted) {
    // Adding a watch that exists returns the same descriptor.
    const int wd = ::inotify_add_watch(inotify_fd_, folder.first.c_str(),
                                       kFolderEvents | IN_ONLYDIR);
    if (wd < 0) {
      failed.push_back(folder.first);
      continue;
    }
    folder_watches_[folder.first] = wd;
    names_by_watch_[wd] = folder.second;
    for (const std::string& name : folder.second) {
      files_.push_back(folder.first == "/" ? "/" + name
                                           : folder.first + "/" + name);
    }
  }
  std::sort(files_.begin(), files_.end());
  contents_.clear();
  for (const std::string& file : files_) contents_[file] = contents[file];
  return failed;
}

std::vector<std::string> FileWatcher::GetFiles() const {
  std::lock_guard<std::mutex> lock(mu_);
  return files_;
}

bool FileWatcher::DrainEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool relevant = false;
  for (;;) {
    const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(mu_);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        overflowed_ = true;
        relevant = true;
        continue;
      }
      const auto names = names_by_watch_.find(event->wd);
      if (names == names_by_watch_.end()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The folder itself went: its files are gone, which is a change.
        relevant = true;
        continue;
      }
      if (event->len > 0 && names->second.count(event->name) > 0) {
        relevant = true;
      }
    }
  }
  return relevant;
}

void FileWatcher::ReportChanges() {
  std::vector<std::string> files;
  {
    std::lock_guard<std::mutex> lock(mu_);
    files = files_;
    overflowed_ = false;
  }
  std::map<std::string, FileContent> now;
  for (const std::string& file : files) {
    now[file] = ReadFileContent(file, UINT64_MAX);
  }
  std::vector<std::string> changed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& entry : now) {
      const auto seen = contents_.find(entry.first);
      // A file that SetFiles dropped meanwhile is not reported.
      if (seen == contents_.end()) continue;
      if (seen->second != entry.second) {
        seen->second = entry.second;
        changed.push_back(entry.first);
      }
    }
  }
  if (!changed.empty()) on_change_(changed);
}

void FileWatcher::Run() {
  using Clock = std::chrono::steady_clock;
  // The burst being gathered: since `first`, its last event at `last`.
  bool gathering = false;
  Clock::time_point first;
  Clock::time_point last;
  for (;;) {
    int timeout_ms = -1;
    if (gathering) {
      const Clock::time_point due = std::min(last + quiet_, first + longest_);
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          due - Clock::now());
      timeout_ms = static_cast<int>(std::max<int64_t>(0, wait.count()));
    }
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (ready > 0 && (fds[0].revents & POLLIN) && DrainEvents()) {
      last = Clock::now();
      if (!gathering) first = last;
      gathering = true;
    }
    if (gathering &&
        Clock::now() >= std::min(last + quiet_, first + longest_)) {
      gathering = false;
      ReportChanges();
    }
  }
}

}  // namespace wmtool
