#ifndef TOOLS_WATERMARK_SERVE_FILE_WATCHER_H_
#define TOOLS_WATERMARK_SERVE_FILE_WATCHER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wmtool {

// What a watched file holds, to tell a change from an event that changed
// nothing: whether it could be read, and its length and a hash of its
// bytes.
struct FileContent {
  bool readable = false;
  uint64_t size = 0;
  uint64_t hash = 0;

  friend bool operator==(const FileContent& a, const FileContent& b) {
    return a.readable == b.readable && a.size == b.size && a.hash == b.hash;
  }
  friend bool operator!=(const FileContent& a, const FileContent& b) {
    return !(a == b);
  }
};

// Reads the file at `path` (at most `max_bytes` of it are hashed; the
// size counts all) and describes its content.
FileContent ReadFileContent(const std::string& path, uint64_t max_bytes);

// Watches files by name, through inotify on their folders, so that every
// way an editor saves is seen: written in place, written to another name
// and renamed over (the file's inode changes), deleted and made anew,
// replaced by `sed -i`; and whether its time stamp changed or not, since
// a file counts as changed when its content differs from what was last
// seen, never by its time stamp. An event that leaves the content as it
// was (a touch) is no change.
//
// Events come in bursts (an editor's save is several): a burst is
// reported once, `quiet` after its last event (at most `longest` after its
// first), with every file whose content changed.
class FileWatcher {
 public:
  using OnChange = std::function<void(const std::vector<std::string>& paths)>;

  // Starts watching nothing yet. `on_change` runs on the watcher's own
  // thread, one call at a time. Returns null with a one-line reason in
  // `error` when the system gives no inotify instance or thread.
  static std::unique_ptr<FileWatcher> Start(OnChange on_change,
                                            std::chrono::milliseconds quiet,
                                            std::chrono::milliseconds longest,
                                            std::string* error);

  // Stops the thread; on_change is not called after it returns.
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches exactly `paths` (absolute) from now on: those watched already
  // with the content last seen, the others with the content they have
  // now. A folder that cannot be watched (it
  // does not exist, or the system's limit of watches is reached) is
  // named in the result; its files are then not watched. Any thread.
  std::vector<std::string> SetFiles(const std::vector<std::string>& paths);

  // The files watched now, sorted.
  std::vector<std::string> GetFiles() const;

 private:
  FileWatcher(OnChange on_change, std::chrono::milliseconds quiet,
              std::chrono::milliseconds longest);
  void Run();
  // Reads the pending inotify events; returns whether any concerns a
  // watched file.
  bool DrainEvents();
  void ReportChanges();

  const OnChange on_change_;
  const std::chrono::milliseconds quiet_;
  const std::chrono::milliseconds longest_;
  int inotify_fd_ = -1;
  int wake_fd_ = -1;  // an eventfd that ends the thread

  mutable std::mutex mu_;
  // Guarded by mu_: each watched folder's watch, the names watched in it,
  // and the content last seen of each file.
  std::map<std::string, int> folder_watches_;
  std::map<int, std::set<std::string>> names_by_watch_;
  std::map<std::string, FileContent> contents_;
  std::vector<std::string> files_;
  // Set when the kernel's queue overflowed: every file is looked at.
  bool overflowed_ = false;

  std::thread thread_;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_FILE_WATCHER_H_
