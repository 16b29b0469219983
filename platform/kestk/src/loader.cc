#include "kestloader/loader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "kcore/file_system.h"
#include "kestimg/image.h"
#include "kestloader/url.h"

namespace kestloader {
namespace {

using kestk::BaseAsyncEvent;
using Clock = std::chrono::steady_clock;

// How long a worker's wait on the network lasts before it looks at its stop
// and cancel flags again, in milliseconds.
constexpr int kPollMs = 100;
// The least time between two progress reports of one download.
constexpr std::chrono::milliseconds kProgressInterval(100);

struct CurlEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileClose>;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A downloaded file, removed from the disk when its last holder lets go.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() { ::unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  const std::string path_;
};

// One fetch, or one image load, asked for.
struct Job {
  kcore::SmartPtr<BaseAsyncEvent> event;
  // The event as a file event: set for a fetch, null for an image load.
  FileEvent* file_event = nullptr;
  // The image an image load fills; null for a fetch.
  kcore::SmartPtr<kestk::Image> image;
  std::string url;  // resolved against the base folder
  bool keep_file = false;
  std::string user_name;
  std::string password;
};

// How a fetch ended.
struct Outcome {
  bool ok = false;
  std::string path;
  std::string error;
  std::shared_ptr<TempFile> temp;  // the download, when there is one
};

Outcome Failure(const std::string& error) {
  Outcome outcome;
  outcome.error = error;
  return outcome;
}

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// `text` on one line: control characters become blanks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

// The extension of the file name at the end of `url`'s path, when it is 1
// to 8 letters or digits; else empty.
std::string ExtensionOf(const std::string& url) {
  const size_t scheme_end = url.find("://");
  const size_t host = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const size_t path = url.find('/', host);
  if (path == std::string::npos) return {};
  const size_t end = url.find_first_of("?#", path);
  const std::string whole = url.substr(
      path, end == std::string::npos ? std::string::npos : end - path);
  const std::string name = whole.substr(whole.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  const std::string ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 8) return {};
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return {};
  }
  return ext;
}

// The result of reading a local file in place.
Outcome CheckLocalFile(const std::string& path) {
  if (path.empty()) return Failure("empty file path");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return Failure("cannot open " + path + ": " + ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) return Failure(path + " is not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("cannot read " + path + ": " + ErrnoText(errno));
  ::close(fd);
  Outcome outcome;
  outcome.ok = true;
  outcome.path = path;
  return outcome;
}

// Runs a completion on the viewer thread.
void CompleteJob(const Job& job, const Outcome& outcome) {
  BaseAsyncEvent* event = job.event.Get();
  if (!event->IsPending()) return;  // cancelled: never completes
  if (job.file_event != nullptr) {
    job.file_event->SetURL(job.url);
    if (outcome.ok) job.file_event->SetFilePath(outcome.path);
  }
  if (!outcome.ok) event->SetErrorText(OneLine(outcome.error));
  event->Complete(outcome.ok ? BaseAsyncEvent::kSuccess
                             : BaseAsyncEvent::kFailure);
}

}  // namespace

class Loader::Impl {
 public:
  Impl(const kcore::SmartPtr<kestk::World>& world,
       const LoaderOptions& options);
  ~Impl() { Shutdown(); }

  bool Submit(Job job, bool synchronous);
  void Shutdown();
  bool IsShutDown() const;
  const LoaderOptions& options() const { return options_; }

 private:
  struct Worker {
    CurlMulti multi;
    std::thread thread;
  };

  // What a download's callbacks see; lives on the fetching thread's stack.
  struct Transfer {
    const Impl* impl;
    const Job* job;
    FILE* file;
    bool write_failed = false;
    curl_off_t received = 0;
    curl_off_t expected = 0;
  };

  static size_t OnData(char* data, size_t size, size_t count, void* user);
  static int OnCurlProgress(void* user, curl_off_t dltotal, curl_off_t dlnow,
                            curl_off_t ultotal, curl_off_t ulnow);

  void WorkerMain(CURLM* multi);
  bool ShouldStop(const Job& job) const {
    return stop_.load(std::memory_order_acquire) || job.event->IsCancelled();
  }
  // Fetches on the calling thread; `multi` may be null (a fresh one is
  // used). `report` posts status and progress to the viewer thread.
  Outcome Fetch(const Job& job, CURLM* multi, bool report);
  // Decodes the fetched file of an image load into its image; the
  // download, if any, is released here.
  Outcome Decode(const Job& job, Outcome fetched);
  Outcome Download(const Job& job, CURLM* multi, bool report);
  // Posts the completion of `job` to the viewer thread.
  void Deliver(Job job, Outcome outcome);
  void KeepIfAsked(const Job& job, const Outcome& outcome);

  const kcore::SmartPtr<kestk::World> world_;
  const LoaderOptions options_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;                         // guarded by mu_
  bool shut_down_ = false;                       // guarded by mu_
  std::vector<std::shared_ptr<TempFile>> kept_;  // guarded by mu_
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Worker>> workers_;  // fixed after the start
};

Loader::Impl::Impl(const kcore::SmartPtr<kestk::World>& world,
                   const LoaderOptions& options)
    : world_(world), options_(options) {
  InitCurlOnce();
  const int count = options_.worker_count > 0 ? options_.worker_count : 1;
  for (int i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->multi.reset(curl_multi_init());
    workers_.push_back(std::move(worker));
  }
  for (const std::unique_ptr<Worker>& worker : workers_) {
    CURLM* multi = worker->multi.get();
    worker->thread = std::thread([this, multi] { WorkerMain(multi); });
  }
}

bool Loader::Impl::IsShutDown() const {
  std::lock_guard<std::mutex> lock(mu_);
  return shut_down_;
}

bool Loader::Impl::Submit(Job job, bool synchronous) {
  if (synchronous) {
    Outcome outcome =
        IsShutDown()
            ? Failure("the loader has shut down; cannot fetch " + job.url)
            : Fetch(job, nullptr, /*report=*/false);
    if (world_->IsViewerThread()) {
      KeepIfAsked(job, outcome);
      CompleteJob(job, outcome);
      // A download that is not kept is removed here, after OnComplete.
    } else {
      Deliver(std::move(job), std::move(outcome));
    }
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!shut_down_) {
      jobs_.push_back(std::move(job));
      cv_.notify_one();
      return true;
    }
  }
  const std::string error = "the loader has shut down; cannot fetch " + job.url;
  Deliver(std::move(job), Failure(error));
  return true;
}

void Loader::Impl::Shutdown() {
  std::deque<Job> queued;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (shut_down_) return;
    shut_down_ = true;
    stop_.store(true, std::memory_order_release);
    queued.swap(jobs_);
  }
  cv_.notify_all();
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->multi) curl_multi_wakeup(worker->multi.get());
  }
  for (Job& job : queued) {
    const std::string error = "the loader shut down before fetching " + job.url;
    Deliver(std::move(job), Failure(error));
  }
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  std::vector<std::shared_ptr<TempFile>> kept;
  {
    std::lock_guard<std::mutex> lock(mu_);
    kept.swap(kept_);
  }
  // Kept files are removed here, unless a completion still pending holds
  // one; then it goes once that completion has run.
}

void Loader::Impl::WorkerMain(CURLM* multi) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return shut_down_ || !jobs_.empty(); });
      if (shut_down_) return;  // Shutdown has taken the queued jobs
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Outcome outcome = Fetch(job, multi, /*report=*/true);
    if (job.image) outcome = Decode(job, std::move(outcome));
    Deliver(std::move(job), std::move(outcome));
  }
}

void Loader::Impl::KeepIfAsked(const Job& job, const Outcome& outcome) {
  if (!outcome.ok || !outcome.temp || !job.keep_file) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (!shut_down_) kept_.push_back(outcome.temp);
}

Outcome Loader::Impl::Decode(const Job& job, Outcome fetched) {
  if (!fetched.ok) return fetched;
  if (ShouldStop(job)) {
    return Failure(job.event->IsCancelled()
                       ? "cancelled"
                       : "the loader shut down before decoding " + job.url);
  }
  std::string error;
  const kcore::SmartPtr<kestimg::Image> pixels =
      kestimg::DecodeImageFile(fetched.path, &error);
  if (!pixels) {
    // The reason names the file read, a temporary one for a download: name
    // the URL instead.
    const std::string prefix = fetched.path + ": ";
    if (error.compare(0, prefix.size(), prefix) == 0)
      error.erase(0, prefix.size());
    return Failure(job.url + ": " + error);
  }
  if (job.event->IsCancelled()) return Failure("cancelled");
  job.image->SetImageData(pixels);
  Outcome outcome;
  outcome.ok = true;
  outcome.path = fetched.path;
  return outcome;  // without the download: it is removed as `fetched` goes
}

void Loader::Impl::Deliver(Job job, Outcome outcome) {
  // A failed image load leaves its image without pixels; a cancelled one
  // leaves it alone.
  if (job.image && !outcome.ok && !job.event->IsCancelled())
    job.image->SetImageData(nullptr);
  KeepIfAsked(job, outcome);
  // The job's event reference moves into the task, so that the event is
  // released on the viewer thread, never here (its destructor may be a
  // component's). A cancelled job is delivered too, for that reason.
  const kplat::WaitKey key = job.event->GetWaitKey();
  world_->PostTask(
      [job = std::move(job), outcome = std::move(outcome)] {
        CompleteJob(job, outcome);
      },
      key);
}

Outcome Loader::Impl::Fetch(const Job& job, CURLM* multi, bool report) {
  if (ShouldStop(job)) {
    return Failure(job.event->IsCancelled()
                       ? "cancelled"
                       : "the loader shut down before fetching " + job.url);
  }
  if (job.url.empty()) return Failure("empty URL");
  const std::string scheme = GetUrlScheme(job.url);
  if (scheme.empty()) return CheckLocalFile(job.url);
  if (scheme == "file") {
    std::string path;
    if (!FileUrlToPath(job.url, path))
      return Failure("not a local file URL: " + job.url);
    return CheckLocalFile(path);
  }
  if (scheme == "http" || scheme == "https")
    return Download(job, multi, report);
  return Failure("unsupported protocol \"" + scheme + "\": " + job.url);
}

size_t Loader::Impl::OnData(char* data, size_t size, size_t count, void* user) {
  Transfer* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (std::fwrite(data, 1, bytes, transfer->file) != bytes) {
    transfer->write_failed = true;
    return 0;  // aborts the transfer with a write error
  }
  return bytes;
}

int Loader::Impl::OnCurlProgress(void* user, curl_off_t dltotal,
                                 curl_off_t dlnow, curl_off_t /*ultotal*/,
                                 curl_off_t /*ulnow*/) {
  Transfer* transfer = static_cast<Transfer*>(user);
  transfer->received = dlnow;
  transfer->expected = dltotal;
  // Non-zero aborts the transfer.
  return transfer->impl->ShouldStop(*transfer->job) ? 1 : 0;
}

Outcome Loader::Impl::Download(const Job& job, CURLM* multi, bool report) {
  const std::string ext = ExtensionOf(job.url);
  const std::string folder = options_.download_folder;
  const std::string path = kcore::FileSystem::MkTempFile(
      folder.empty() ? nullptr : folder.c_str(), "kestdl-", ext.c_str());
  if (path.empty())
    return Failure("cannot create a file for the download of " + job.url);
  auto temp = std::make_shared<TempFile>(path);
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return Failure("cannot write " + path + ": " + ErrnoText(errno));

  CurlEasy easy(curl_easy_init());
  CurlMulti own_multi;
  if (multi == nullptr) {
    own_multi.reset(curl_multi_init());
    multi = own_multi.get();
  }
  if (!easy || multi == nullptr)
    return Failure("cannot start the download of " + job.url);

  Transfer transfer{this, &job, file.get()};
  char error_buffer[CURL_ERROR_SIZE] = {0};
  CURL* h = easy.get();
  bool set = true;
  set &= curl_easy_setopt(h, CURLOPT_URL, job.url.c_str()) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects) ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                          options_.connect_timeout_ms) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options_.total_timeout_ms) ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::OnData) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::OnCurlProgress) ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
  if (!job.user_name.empty() || !job.password.empty()) {
    // Sent only to the URL's own host: CURLOPT_UNRESTRICTED_AUTH stays off.
    set &= curl_easy_setopt(h, CURLOPT_USERNAME, job.user_name.c_str()) ==
           CURLE_OK;
    set &=
        curl_easy_setopt(h, CURLOPT_PASSWORD, job.password.c_str()) == CURLE_OK;
    set &= curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY) == CURLE_OK;
  }
  if (!set) return Failure("cannot set up the download of " + job.url);
  if (curl_multi_add_handle(multi, h) != CURLM_OK)
    return Failure("cannot start the download of " + job.url);

  const kcore::SmartPtr<BaseAsyncEvent> event = job.event;
  if (report) {
    world_->PostTask(
        [event, text = kcore::Symbol("Downloading " + job.url)] {
          event->ReportStatus(text);
        },
        event->GetWaitKey());
  }
  bool stopped = false;
  bool multi_failed = false;
  curl_off_t reported = 0;
  Clock::time_point last_report = Clock::now();
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      multi_failed = true;
      break;
    }
    if (report && transfer.received != reported &&
        Clock::now() - last_report >= kProgressInterval) {
      reported = transfer.received;
      last_report = Clock::now();
      const uint64_t done = static_cast<uint64_t>(transfer.received);
      const uint64_t total =
          static_cast<uint64_t>(transfer.expected > 0 ? transfer.expected : 0);
      world_->PostTask(
          [event, done, total] { event->ReportProgress(done, total); },
          event->GetWaitKey());
    }
    if (running == 0) break;
    if (ShouldStop(job)) {
      stopped = true;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      multi_failed = true;
      break;
    }
  }
  CURLcode result = CURLE_OK;
  bool done = false;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
      result = message->data.result;
      done = true;
    }
  }
  curl_multi_remove_handle(multi, h);
  const bool closed = std::fclose(file.release()) == 0;

  if (stopped || (done && result == CURLE_ABORTED_BY_CALLBACK)) {
    return Failure(job.event->IsCancelled()
                       ? "cancelled"
                       : "the loader shut down while fetching " + job.url);
  }
  if (multi_failed || !done)
    return Failure("the download of " + job.url + " failed");
  if (transfer.write_failed || (result == CURLE_OK && !closed))
    return Failure("cannot write the download of " + job.url + " to " + path);
  if (result != CURLE_OK) {
    const std::string detail =
        error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result);
    if (result == CURLE_OPERATION_TIMEDOUT)
      return Failure("timed out fetching " + job.url + ": " + detail);
    return Failure("cannot fetch " + job.url + ": " + detail);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return Failure("HTTP status " + std::to_string(status) + " from " +
                   job.url);
  }
  Outcome outcome;
  outcome.ok = true;
  outcome.path = path;
  outcome.temp = std::move(temp);
  return outcome;
}

// Loader

namespace {

struct CurrentLoader {
  std::mutex mu;
  kcore::SmartPtr<Loader> loader;
};

CurrentLoader& Current() {
  static CurrentLoader* const kCurrent = new CurrentLoader();
  return *kCurrent;
}

}  // namespace

kcore::SmartPtr<Loader> Loader::Create(
    const kcore::SmartPtr<kestk::World>& world, const LoaderOptions& options) {
  if (!world) return nullptr;
  return kcore::SmartPtr<Loader>(new Loader(world, options));
}

kcore::SmartPtr<Loader> Loader::GetLoader() {
  std::lock_guard<std::mutex> lock(Current().mu);
  return Current().loader;
}

void Loader::SetLoader(const kcore::SmartPtr<Loader>& loader) {
  kcore::SmartPtr<Loader> previous;
  {
    std::lock_guard<std::mutex> lock(Current().mu);
    previous = std::move(Current().loader);
    Current().loader = loader;
  }
}

Loader::Loader(const kcore::SmartPtr<kestk::World>& world,
               const LoaderOptions& options)
    : impl_(std::make_unique<Impl>(world, options)) {}

Loader::~Loader() = default;

bool Loader::GetFileForUrl(const kcore::Symbol& url, const kcore::Symbol& base,
                           FileEvent* event, bool keep_file, bool synchronous,
                           const kcore::Symbol& user_name,
                           const kcore::Symbol& password) {
  if (event == nullptr || !event->IsPending()) return false;
  Job job;
  job.event = event;
  job.file_event = event;
  job.url = url.str();
  if (!base.empty() && !job.url.empty() && !IsAbsoluteUrl(job.url))
    job.url = ResolveFileReference(job.url, base.str());
  job.keep_file = keep_file;
  job.user_name = user_name.str();
  job.password = password.str();
  return impl_->Submit(std::move(job), synchronous);
}

bool Loader::LoadImage(const kcore::SmartPtr<kestk::Image>& image,
                       ImageLoaderEvent* event, const kcore::Symbol& base) {
  if (!image || event == nullptr || !event->IsPending()) return false;
  Job job;
  job.event = event;
  job.image = image;
  job.url = image->GetURL().str();
  if (!base.empty() && !job.url.empty() && !IsAbsoluteUrl(job.url))
    job.url = ResolveFileReference(job.url, base.str());
  return impl_->Submit(std::move(job), /*synchronous=*/false);
}

void Loader::Shutdown() { impl_->Shutdown(); }

bool Loader::IsShutDown() const { return impl_->IsShutDown(); }

const LoaderOptions& Loader::GetOptions() const { return impl_->options(); }

}  // namespace kestloader
