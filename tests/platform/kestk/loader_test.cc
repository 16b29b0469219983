#include "kestloader/loader.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/smart_ptr.h"
#include "kestk/host.h"
#include "kestk/world.h"
#include "kestloader/file_event.h"
#include "kplat/semaphore.h"
#include "support/temp_dir.h"
#include "support/test_http_server.h"

namespace {

using kcore::SmartPtr;
using kestk::BaseAsyncEvent;
using testsupport::TestHttpServer;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

// Whether libcurl is mapped into this process.
bool NetworkLibraryLoaded() {
  return ReadFile("/proc/self/maps").find("/libcurl") != std::string::npos;
}

// A file event that records what reaches it.
class Recorder : public kestloader::FileEvent {
 public:
  explicit Recorder(std::thread::id* died_on = nullptr) : died_on_(died_on) {}

  int completions = 0;
  EventStatus status = kFailure;
  std::string path;
  std::string content;  // the file, read during OnComplete
  std::string error;
  std::thread::id thread;
  std::vector<std::string> calls;
  uint64_t progress_done = 0;  // the most bytes a progress report gave
  kplat::Semaphore* signal = nullptr;

 protected:
  ~Recorder() override {
    if (died_on_ != nullptr) *died_on_ = std::this_thread::get_id();
  }
  void OnStatus(const kcore::Symbol& /*text*/) override {
    calls.push_back("status");
  }
  void OnProgress(uint64_t done, uint64_t /*total*/) override {
    calls.push_back("progress");
    progress_done = std::max(progress_done, done);
  }
  void OnComplete(EventStatus s) override {
    ++completions;
    status = s;
    path = GetFilePath().str();
    if (s == kSuccess) content = ReadFile(path);
    error = GetErrorText();
    thread = std::this_thread::get_id();
    calls.push_back("complete");
    if (signal != nullptr) signal->Signal();
  }

 private:
  std::thread::id* died_on_;
};

class LoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The loopback server must be reached directly.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy",
                             "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }

  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_FALSE(dir_.empty());
    downloads_ = dir_ + "/downloads";
    ASSERT_EQ(0, ::mkdir(downloads_.c_str(), 0700));
    options_.download_folder = downloads_;
    options_.connect_timeout_ms = 2000;
    options_.total_timeout_ms = 10000;
  }

  void TearDown() override {
    host_.reset();
    server_.Stop();
  }

  // The world and the loader, made at the first use (on the test's thread)
  // with `options_` as the test has set them.
  kestk::Host& host() {
    if (!host_) host_.emplace(options_);
    return *host_;
  }
  kestloader::Loader& loader() { return *host().loader(); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Starts a fetch and runs the loop until its event has completed.
  SmartPtr<Recorder> Fetch(const std::string& url, bool keep_file = true,
                           const std::string& base = "",
                           const std::string& user = "",
                           const std::string& password = "") {
    SmartPtr<Recorder> event(new Recorder());
    EXPECT_TRUE(loader().GetFileForUrl(url, base, event.Get(), keep_file, false,
                                       user, password));
    EXPECT_TRUE(
        host().world()->RunUntil([&] { return !event->IsPending(); }, 60000));
    return event;
  }

  TestHttpServer server_;
  const testsupport::TempDir temp_;
  const std::string& dir_ = temp_.path();
  std::string downloads_;
  kestloader::LoaderOptions options_;
  std::optional<kestk::Host> host_;
};

TEST_F(LoaderTest, ReadsLocalFilesInPlace) {
  const std::string file = WriteFile("def.ini", "[version]\n");
  ASSERT_EQ(0, ::mkdir((dir_ + "/sub").c_str(), 0700));
  struct Case {
    std::string url;
    std::string base;
    bool ok;
    std::string path_or_error;  // the path on success, a part of the error
  };
  const Case kCases[] = {
      {file, "", true, file},
      {"file://" + file, "", true, file},
      {"file://localhost" + file, "", true, file},
      {"def.ini", dir_, true, file},
      {"def.ini", "file://" + dir_, true, file},
      {dir_ + "/missing.ini", "", false, dir_ + "/missing.ini"},
      {dir_ + "/sub", "", false, "not a regular file"},
      {"file://" + dir_ + "/sub", "", false, "not a regular file"},
      {"file://server" + file, "", false, "not a local file URL"},
      {"ftp://127.0.0.1/def.ini", "", false, "unsupported protocol \"ftp\""},
      {"", "", false, "empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url + " in " + c.base);
    SmartPtr<Recorder> event = Fetch(c.url, true, c.base);
    EXPECT_EQ(1, event->completions);
    EXPECT_EQ(std::this_thread::get_id(), event->thread);
    if (c.ok) {
      EXPECT_EQ(BaseAsyncEvent::kSuccess, event->status);
      EXPECT_EQ(c.path_or_error, event->path);
      EXPECT_EQ("[version]\n", event->content);
      EXPECT_EQ("", event->error);
    } else {
      EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
      EXPECT_EQ("", event->path);
      EXPECT_NE(std::string::npos, event->error.find(c.path_or_error))
          << event->error;
      EXPECT_EQ(std::string::npos, event->error.find('\n'));
    }
  }
  loader().Shutdown();
  EXPECT_TRUE(Exists(file));  // files read in place are never removed
  EXPECT_TRUE(FilesIn(downloads_).empty());
}

TEST_F(LoaderTest, LoadsTheNetworkLibraryOnlyOnTheFirstHttpFetch) {
  if (NetworkLibraryLoaded())
    GTEST_SKIP() << "an earlier test of this process has fetched over http";
  const std::string file = WriteFile("def.ini", "[version]\n");
  EXPECT_EQ(BaseAsyncEvent::kSuccess, Fetch(file)->status);
  EXPECT_EQ(BaseAsyncEvent::kSuccess, Fetch("file://" + file)->status);
  EXPECT_FALSE(NetworkLibraryLoaded());

  server_.SetBody("/wm.ini", "[margin]\n");
  SmartPtr<Recorder> fetched = Fetch(server_.Url("/wm.ini"));
  ASSERT_EQ(BaseAsyncEvent::kSuccess, fetched->status) << fetched->error;
  EXPECT_EQ("[margin]\n", fetched->content);
  EXPECT_TRUE(NetworkLibraryLoaded());
}

TEST_F(LoaderTest, HttpFetchesFailAndSayWhyWhenTheHttpModuleCannotBeLoaded) {
  server_.SetBody("/wm.ini", "[margin]\n");
  const std::string file = WriteFile("def.ini", "[version]\n");
  struct Case {
    std::string module;
    std::string error;  // a part of the fetch's error
  };
  const Case kCases[] = {
      {dir_ + "/missing_http.so", dir_ + "/missing_http.so"},
      // A library that is not the http module.
      {KESTK_TEST_PLUGIN, "has no KestHttpCreateSession"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.module);
    options_.http_module = c.module;
    for (const bool synchronous : {false, true}) {
      host_.reset();  // a new loader with the options
      SmartPtr<Recorder> event(new Recorder());
      ASSERT_TRUE(loader().GetFileForUrl(
          server_.Url("/wm.ini"), "", event.Get(), true, synchronous, "", ""));
      ASSERT_TRUE(host().RunUntil([&] { return !event->IsPending(); }, 60000));
      EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
      EXPECT_NE(std::string::npos,
                event->error.find("cannot fetch " + server_.Url("/wm.ini")))
          << event->error;
      EXPECT_NE(std::string::npos, event->error.find(c.error)) << event->error;
      EXPECT_EQ(BaseAsyncEvent::kSuccess, Fetch(file)->status);
      loader().Shutdown();
    }
  }
  EXPECT_TRUE(FilesIn(downloads_).empty());
}

TEST_F(LoaderTest, DownloadsIntoTheDownloadFolderAndKeepsWhatIsAskedFor) {
  server_.SetBody("/defs/wm.ini", "[margin]\ntop=5\n");
  SmartPtr<Recorder> kept = Fetch(server_.Url("/defs/wm.ini?v=2"), true);
  ASSERT_EQ(BaseAsyncEvent::kSuccess, kept->status) << kept->error;
  EXPECT_EQ("[margin]\ntop=5\n", kept->content);
  EXPECT_EQ(downloads_ + "/kestdl-",
            kept->path.substr(0, downloads_.size() + 8));
  EXPECT_EQ(".ini", kept->path.substr(kept->path.size() - 4));
  EXPECT_EQ(server_.Url("/defs/wm.ini?v=2"), kept->GetURL().str());

  SmartPtr<Recorder> once = Fetch(server_.Url("/defs/wm.ini"), false);
  ASSERT_EQ(BaseAsyncEvent::kSuccess, once->status) << once->error;
  EXPECT_EQ("[margin]\ntop=5\n", once->content);  // readable in OnComplete
  EXPECT_FALSE(Exists(once->path));               // removed right after
  EXPECT_NE(kept->path, once->path);

  EXPECT_TRUE(Exists(kept->path));
  loader().Shutdown();
  EXPECT_FALSE(Exists(kept->path));
  EXPECT_TRUE(FilesIn(downloads_).empty());
}

TEST_F(LoaderTest, KeptDownloadsOfOneUrlAreReused) {
  server_.SetBody("/logo.png", "pixels");
  const std::string url = server_.Url("/logo.png");
  SmartPtr<Recorder> first = Fetch(url, true);
  SmartPtr<Recorder> second = Fetch(url, true);
  ASSERT_EQ(BaseAsyncEvent::kSuccess, second->status) << second->error;
  EXPECT_EQ(first->path, second->path);
  EXPECT_EQ(1, server_.Requests("/logo.png"));
  EXPECT_EQ(1u, FilesIn(downloads_).size());

  // Another user name is another download; a fetch that keeps nothing
  // always fetches afresh.
  SmartPtr<Recorder> other = Fetch(url, true, "", "ada", "");
  EXPECT_NE(first->path, other->path);
  SmartPtr<Recorder> fresh = Fetch(url, false);
  EXPECT_EQ("pixels", fresh->content);
  EXPECT_EQ(3, server_.Requests("/logo.png"));

  // A kept file that has gone is fetched again.
  ::unlink(first->path.c_str());
  SmartPtr<Recorder> again = Fetch(url, true);
  EXPECT_EQ("pixels", again->content);
  EXPECT_EQ(4, server_.Requests("/logo.png"));
  loader().Shutdown();
  EXPECT_TRUE(FilesIn(downloads_).empty());
}

TEST_F(LoaderTest, DownloadsStopAtTheLimit) {
  constexpr uint64_t kLimit = 1 << 20;
  // One network buffer: curl hands over at most this much at a time.
  constexpr uint64_t kBuffer = 16384;
  options_.max_download_bytes = kLimit;
  struct Case {
    const char* name;
    uint64_t size;
    bool no_length;
    bool ok;
  };
  const Case kCases[] = {
      {"announced 2 GB", uint64_t{2} << 30, false, false},
      {"endless 2 GB", uint64_t{2} << 30, true, false},
      {"exactly the limit", kLimit, true, true},
      {"announced the limit", kLimit, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestHttpServer::Response big;
    big.generated = c.size;
    big.no_length = c.no_length;
    server_.Set("/big.ini", big);
    const auto start = std::chrono::steady_clock::now();
    SmartPtr<Recorder> event = Fetch(server_.Url("/big.ini"), false);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5));
    // Received: what the last progress report gave. An endless body stops
    // at most one buffer past the limit; an announced one does not start.
    EXPECT_LE(event->progress_done, kLimit + kBuffer);
    if (c.no_length) {
      EXPECT_GE(event->progress_done, kLimit);
    } else if (!c.ok) {
      EXPECT_EQ(0u, event->progress_done);
    }
    if (c.ok) {
      EXPECT_EQ(BaseAsyncEvent::kSuccess, event->status) << event->error;
      EXPECT_EQ(kLimit, event->content.size());
    } else {
      EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
      EXPECT_NE(std::string::npos, event->error.find("(max_download_bytes)"))
          << event->error;
      EXPECT_NE(std::string::npos, event->error.find("1048576 bytes"))
          << event->error;
    }
    EXPECT_TRUE(FilesIn(downloads_).empty());
  }
}

TEST_F(LoaderTest, DefinitionsStopAtTheDefinitionLimit) {
  constexpr uint64_t kLimit = 64 << 10;
  constexpr uint64_t kBuffer = 16384;
  options_.max_definition_bytes = kLimit;
  TestHttpServer::Response endless;
  endless.generated = uint64_t{2} << 30;
  endless.no_length = true;
  server_.Set("/endless.ini", endless);
  TestHttpServer::Response announced;
  announced.generated = kLimit + 1;
  server_.Set("/announced.ini", announced);
  TestHttpServer::Response fits;
  fits.generated = kLimit;
  fits.no_length = true;
  server_.Set("/fits.ini", fits);
  const std::string sparse = WriteFile("sparse.ini", "");
  ASSERT_EQ(0, ::truncate(sparse.c_str(), static_cast<off_t>(kLimit + 1)));
  struct Case {
    std::string url;
    bool ok;
  };
  const Case kCases[] = {
      {server_.Url("/endless.ini"), false},
      {server_.Url("/announced.ini"), false},
      {sparse, false},
      {server_.Url("/fits.ini"), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    SmartPtr<Recorder> event(new Recorder());
    event->SetKind(kestloader::FileEvent::Kind::kDefinition);
    ASSERT_TRUE(
        loader().GetFileForUrl(c.url, "", event.Get(), false, false, "", ""));
    ASSERT_TRUE(
        host().world()->RunUntil([&] { return !event->IsPending(); }, 60000));
    // Nothing past the limit reaches the download folder: the download
    // stops within one network buffer of it.
    EXPECT_LE(event->progress_done, kLimit + kBuffer);
    if (c.ok) {
      EXPECT_EQ(BaseAsyncEvent::kSuccess, event->status) << event->error;
      EXPECT_EQ(kLimit, event->content.size());
    } else {
      EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
      EXPECT_NE(std::string::npos,
                event->error.find("larger than the limit of 65536 bytes "
                                  "(max_definition_bytes)"))
          << event->error;
    }
    EXPECT_TRUE(FilesIn(downloads_).empty());
  }
  // Any other file fetched from there is bounded by the download limit only.
  EXPECT_EQ(BaseAsyncEvent::kSuccess,
            Fetch(server_.Url("/announced.ini"), false)->status);
}

TEST_F(LoaderTest, MessagesLeaveOutTheUserInformationOfUrls) {
  const std::string port = std::to_string(server_.port());
  SmartPtr<Recorder> event =
      Fetch("http://alice:s3cret@127.0.0.1:" + port + "/gone");
  EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
  EXPECT_EQ("HTTP status 404 from http://127.0.0.1:" + port + "/gone",
            event->error);
}

TEST_F(LoaderTest, FollowsRedirectsOnlyToHttpAndOnlySoMany) {
  options_.max_redirects = 3;
  server_.SetBody("/target.ini", "target");
  server_.SetRedirect("/to-http", server_.Url("/target.ini"));
  server_.SetRedirect("/to-ftp", "ftp://127.0.0.1/target.ini");
  server_.SetRedirect("/to-file", "file:///etc/passwd");
  server_.SetRedirect("/loop", "/loop");
  // A chain /chainN -> ... -> /chain1 -> /target.ini of N redirects.
  for (int n = 1; n <= 4; ++n) {
    server_.SetRedirect(
        "/chain" + std::to_string(n),
        n == 1 ? "/target.ini" : "/chain" + std::to_string(n - 1));
  }
  TestHttpServer::Response teapot;
  teapot.status = 418;
  teapot.body = "short and stout";
  server_.Set("/teapot", teapot);
  struct Case {
    const char* path;
    bool ok;
    const char* error;
  };
  const Case kCases[] = {
      {"/to-http", true, ""},
      {"/chain3", true, ""},
      {"/chain4", false, "cannot fetch"},
      {"/loop", false, "cannot fetch"},
      {"/to-ftp", false, "cannot fetch"},
      {"/to-file", false, "cannot fetch"},
      {"/missing", false, "HTTP status 404"},
      {"/teapot", false, "HTTP status 418"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    SmartPtr<Recorder> event = Fetch(server_.Url(c.path));
    EXPECT_EQ(c.ok ? BaseAsyncEvent::kSuccess : BaseAsyncEvent::kFailure,
              event->status);
    if (c.ok) {
      EXPECT_EQ("target", event->content);
    }
    EXPECT_NE(std::string::npos, event->error.find(c.error)) << event->error;
  }
  // Failed downloads leave no file behind.
  EXPECT_EQ(2u, FilesIn(downloads_).size());
}

TEST_F(LoaderTest, FailsWhenNothingListensOrNothingAnswers) {
  options_.total_timeout_ms = 300;
  TestHttpServer::Response hang;
  hang.hang = true;
  server_.Set("/hang", hang);
  SmartPtr<Recorder> silent = Fetch(server_.Url("/hang"));
  EXPECT_EQ(BaseAsyncEvent::kFailure, silent->status);
  EXPECT_NE(std::string::npos, silent->error.find("timed out"))
      << silent->error;

  TestHttpServer closed;
  const std::string url = closed.Url("/x");
  closed.Stop();
  SmartPtr<Recorder> refused = Fetch(url);
  EXPECT_EQ(BaseAsyncEvent::kFailure, refused->status);
  EXPECT_NE(std::string::npos, refused->error.find("cannot fetch"))
      << refused->error;
  EXPECT_TRUE(FilesIn(downloads_).empty());
}

TEST_F(LoaderTest, SendsCredentialsWhenGiven) {
  TestHttpServer::Response secret;
  secret.body = "secret";
  secret.required_authorization = "Basic dXNlcjpwYXNz";  // user:pass
  server_.Set("/secret", secret);
  SmartPtr<Recorder> anonymous = Fetch(server_.Url("/secret"));
  EXPECT_NE(std::string::npos, anonymous->error.find("HTTP status 401"));
  SmartPtr<Recorder> known =
      Fetch(server_.Url("/secret"), true, "", "user", "pass");
  EXPECT_EQ(BaseAsyncEvent::kSuccess, known->status) << known->error;
  EXPECT_EQ("secret", known->content);
}

TEST_F(LoaderTest, ReportsStatusAndProgressBeforeTheCompletion) {
  TestHttpServer::Response slow;
  slow.body = std::string(2000, 'x');
  slow.piece = 250;
  slow.pause = std::chrono::milliseconds(60);
  server_.Set("/slow.png", slow);
  SmartPtr<Recorder> event = Fetch(server_.Url("/slow.png"));
  ASSERT_EQ(BaseAsyncEvent::kSuccess, event->status) << event->error;
  EXPECT_EQ(2000u, event->content.size());
  ASSERT_GE(event->calls.size(), 3u);
  EXPECT_EQ("status", event->calls.front());
  EXPECT_EQ("progress", event->calls[1]);
  EXPECT_EQ("complete", event->calls.back());
}

TEST_F(LoaderTest,
       ACancelledFetchNeverCompletesAndIsReleasedOnTheViewerThread) {
  TestHttpServer::Response hang;
  hang.hang = true;
  server_.Set("/hang", hang);
  const std::string local = WriteFile("def.ini", "x");
  for (const std::string& url : {server_.Url("/hang"), local}) {
    SCOPED_TRACE(url);
    std::thread::id died_on;
    Recorder* event = new Recorder(&died_on);
    // As components do; nobody else holds it.
    host().world()->ManageObject(event);
    ASSERT_TRUE(loader().GetFileForUrl(url, "", event, true, false, "", ""));
    if (url != local) {
      ASSERT_TRUE(server_.WaitForRequests("/hang", 1));
    }
    EXPECT_TRUE(event->Cancel());
    // The loader lets go of it (the transfer is aborted), then the world.
    EXPECT_TRUE(host().world()->RunUntil(
        [&] { return died_on != std::thread::id(); }, 30000));
    EXPECT_EQ(std::this_thread::get_id(), died_on);
  }
}

TEST_F(LoaderTest, ShutdownAbortsFetchesInFlightAndFailsQueuedOnes) {
  options_.worker_count = 2;
  options_.total_timeout_ms = 60000;
  TestHttpServer::Response hang;
  hang.hang = true;
  server_.Set("/hang", hang);
  std::vector<SmartPtr<Recorder>> events;
  for (int i = 0; i < 4; ++i) {
    events.push_back(new Recorder());
    loader().GetFileForUrl(server_.Url("/hang"), "", events.back().Get(), true,
                           false, "", "");
  }
  ASSERT_TRUE(server_.WaitForRequests("/hang", 2));  // both workers busy

  const auto start = std::chrono::steady_clock::now();
  loader().Shutdown();
  // Far below the transfers' own timeout: they were aborted.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(loader().IsShutDown());

  host().world()->DispatchPending();
  for (const SmartPtr<Recorder>& event : events) {
    EXPECT_EQ(1, event->completions);
    EXPECT_EQ(BaseAsyncEvent::kFailure, event->status);
    EXPECT_NE(std::string::npos, event->error.find("shut down"))
        << event->error;
  }
  // Later fetches fail too, through the loop.
  SmartPtr<Recorder> late(new Recorder());
  EXPECT_TRUE(loader().GetFileForUrl(server_.Url("/hang"), "", late.Get(), true,
                                     false, "", ""));
  EXPECT_EQ(0, late->completions);
  host().world()->DispatchPending();
  EXPECT_EQ(BaseAsyncEvent::kFailure, late->status);
  EXPECT_TRUE(FilesIn(downloads_).empty());
}

// What a component does to fetch synchronously on the viewer thread: a
// semaphore signalled by the event's completion.
TEST_F(LoaderTest, ASemaphoreWaitOnTheViewerThreadSeesTheFetchComplete) {
  server_.SetBody("/logo.png", "png bytes");
  kestk::World::SetWorld(host().world());
  kplat::Semaphore semaphore(0);
  Recorder* event = new Recorder();
  event->signal = &semaphore;
  event->SetWaitingSemaphore(semaphore);
  kestk::World::GetWorld()->ManageObject(event);
  SmartPtr<Recorder> watch(event);
  kestloader::Loader::SetLoader(&loader());
  ASSERT_TRUE(kestloader::Loader::GetLoader()->GetFileForUrl(
      server_.Url("/logo.png"), kcore::Symbol::EMPTY, event, true, false,
      kcore::Symbol::EMPTY, kcore::Symbol::EMPTY));
  semaphore.Wait(0);
  kestloader::Loader::SetLoader(nullptr);
  EXPECT_EQ(BaseAsyncEvent::kSuccess, watch->GetStatus());
  EXPECT_EQ("png bytes", ReadFile(watch->GetFilePath().str()));
}

TEST_F(LoaderTest, SynchronousFetchesCompleteBeforeReturningOnTheViewerThread) {
  server_.SetBody("/a.ini", "a");
  SmartPtr<Recorder> here(new Recorder());
  ASSERT_TRUE(loader().GetFileForUrl(server_.Url("/a.ini"), "", here.Get(),
                                     false, true, "", ""));
  EXPECT_EQ(1, here->completions);
  EXPECT_EQ("a", here->content);
  EXPECT_FALSE(Exists(here->path));  // not kept: gone after OnComplete

  SmartPtr<Recorder> elsewhere(new Recorder());
  std::thread([&] {
    EXPECT_TRUE(loader().GetFileForUrl(server_.Url("/a.ini"), "",
                                       elsewhere.Get(), true, true, "", ""));
  }).join();
  EXPECT_EQ(0, elsewhere->completions);  // posted to the viewer thread
  host().world()->DispatchPending();
  EXPECT_EQ(1, elsewhere->completions);
  EXPECT_EQ(std::this_thread::get_id(), elsewhere->thread);
}

TEST_F(LoaderTest, RefusesEventsThatCannotComplete) {
  const std::string file = WriteFile("def.ini", "x");
  EXPECT_FALSE(loader().GetFileForUrl(file, "", nullptr, true, false, "", ""));
  SmartPtr<Recorder> cancelled(new Recorder());
  cancelled->Cancel();
  EXPECT_FALSE(
      loader().GetFileForUrl(file, "", cancelled.Get(), true, false, "", ""));
  SmartPtr<Recorder> done = Fetch(file);
  EXPECT_FALSE(
      loader().GetFileForUrl(file, "", done.Get(), true, false, "", ""));
  EXPECT_EQ(1, done->completions);
  EXPECT_TRUE(kestloader::Loader::Create(nullptr).IsNull());
}

}  // namespace
