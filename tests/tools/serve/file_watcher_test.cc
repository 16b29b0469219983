// The watcher under the ways editors save, and under bursts.

#include "tools/watermark/serve/file_watcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/temp_dir.h"

namespace {

using Paths = std::vector<std::string>;

// The reports of a watcher, in order.
class Reports {
 public:
  void Add(const Paths& paths) {
    std::lock_guard<std::mutex> lock(mu_);
    reports_.push_back(paths);
    cv_.notify_all();
  }
  // The next report; empty after 10 s without one (the test then fails).
  Paths Next() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::seconds(10),
                      [&] { return !reports_.empty(); })) {
      return {};
    }
    Paths next = reports_.front();
    reports_.pop_front();
    return next;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Paths> reports_;
};

struct Watched {
  Reports reports;
  std::unique_ptr<wmtool::FileWatcher> watcher;

  explicit Watched(
      std::chrono::milliseconds quiet = std::chrono::milliseconds(30)) {
    std::string error;
    watcher = wmtool::FileWatcher::Start(
        [this](const Paths& paths) { reports.Add(paths); }, quiet,
        std::chrono::milliseconds(2000), &error);
    EXPECT_NE(nullptr, watcher) << error;
  }
};

void WriteInPlace(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(content.size()),
            ::write(fd, content.data(), content.size()));
  ::close(fd);
}

void RenameOver(const std::string& path, const std::string& content) {
  const std::string swap = path + ".swp~";
  std::ofstream(swap, std::ios::binary) << content;
  ASSERT_EQ(0, ::rename(swap.c_str(), path.c_str()));
}

void SedInPlace(const std::string& path, const std::string& content) {
  // sed -i writes a new file beside the old and renames it over.
  const std::string command = "sed -i 's/^.*$/" + content + "/' '" + path + "'";
  ASSERT_EQ(0, std::system(command.c_str()));
}

// Same size, and the time stamps put back as they were.
void WriteKeepingTime(const std::string& path, const std::string& content) {
  struct stat before;
  ASSERT_EQ(0, ::stat(path.c_str(), &before));
  WriteInPlace(path, content);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
  struct stat after;
  ASSERT_EQ(0, ::stat(path.c_str(), &after));
  ASSERT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST(FileWatcher, SeesEveryWayOfSaving) {
  struct Case {
    const char* name;
    std::function<void(const std::string&, const std::string&)> save;
  };
  const Case cases[] = {
      {"written in place", WriteInPlace},
      {"renamed over", RenameOver},
      {"sed -i", SedInPlace},
      {"time stamp kept", WriteKeepingTime},
  };
  testsupport::TempDir dir;
  const std::string path = dir.WriteFile("a.ini", "first\n");
  Watched watched;
  ASSERT_TRUE(watched.watcher->SetFiles({path}).empty());
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Same length every time, so that only the content tells.
    c.save(path, "save" + std::to_string(++round));
    EXPECT_EQ(Paths{path}, watched.reports.Next());
  }
}

TEST(FileWatcher, ReportsABurstOnceAndNotAnUnchangedFile) {
  testsupport::TempDir dir;
  const std::string a = dir.WriteFile("a.ini", "a\n");
  const std::string b = dir.WriteFile("b.png", "b\n");
  const std::string unwatched = dir.WriteFile("c.txt", "c\n");
  Watched watched(std::chrono::milliseconds(100));
  ASSERT_TRUE(watched.watcher->SetFiles({a, b}).empty());

  // An editor's save is several writes; all are one report.
  for (int i = 0; i < 20; ++i) WriteInPlace(a, "burst " + std::to_string(i));
  RenameOver(b, "new b\n");
  EXPECT_EQ((Paths{a, b}), watched.reports.Next());

  // A touch, a rewrite of the same bytes and a file not watched change
  // nothing: the next report is of the next real change alone.
  const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, a.c_str(), now, 0));
  RenameOver(b, "new b\n");
  WriteInPlace(unwatched, "other\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  WriteInPlace(a, "real change");
  EXPECT_EQ(Paths{a}, watched.reports.Next());
}

TEST(FileWatcher, FollowsTheFilesItIsGiven) {
  testsupport::TempDir first;
  testsupport::TempDir second;
  const std::string a = first.WriteFile("a.ini", "a\n");
  const std::string logo = second.WriteFile("logo.png", "png\n");
  Watched watched;
  ASSERT_TRUE(watched.watcher->SetFiles({a, logo}).empty());
  Paths both = {a, logo};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, watched.watcher->GetFiles());

  // Deleted and made anew is a change, and so is the removal itself.
  ASSERT_EQ(0, ::unlink(logo.c_str()));
  EXPECT_EQ(Paths{logo}, watched.reports.Next());
  second.WriteFile("logo.png", "png again\n");
  EXPECT_EQ(Paths{logo}, watched.reports.Next());

  // A file dropped from the set is no longer reported.
  ASSERT_TRUE(watched.watcher->SetFiles({a}).empty());
  WriteInPlace(logo, "dropped");
  WriteInPlace(a, "kept");
  EXPECT_EQ(Paths{a}, watched.reports.Next());

  // A folder that does not exist is named.
  EXPECT_EQ(
      Paths{"/nonexistent-folder-of-the-test"},
      watched.watcher->SetFiles({a, "/nonexistent-folder-of-the-test/x"}));
}

TEST(FileContent, TellsContentsApart) {
  testsupport::TempDir dir;
  const std::string a = dir.WriteFile("a", "same");
  const std::string b = dir.WriteFile("b", "same");
  const std::string c = dir.WriteFile("c", "sane");
  EXPECT_EQ(wmtool::ReadFileContent(a, UINT64_MAX),
            wmtool::ReadFileContent(b, UINT64_MAX));
  EXPECT_NE(wmtool::ReadFileContent(a, UINT64_MAX),
            wmtool::ReadFileContent(c, UINT64_MAX));
  EXPECT_FALSE(
      wmtool::ReadFileContent(dir.path() + "/none", UINT64_MAX).readable);
}

}  // namespace
