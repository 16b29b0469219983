#include "kestloader/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "current_object.h"
#include "http_module.h"
#include "http_session.h"
#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kestimg/image.h"
#include "kestloader/url.h"

namespace kestloader {
namespace {

using kestk::BaseAsyncEvent;
using Clock = std::chrono::steady_clock;

// How often a completion is posted when memory runs out, and the pause
// between two tries.
constexpr int kPostAttempts = 5;
constexpr std::chrono::milliseconds kPostRetryPause(20);

// The least time between two progress reports of one download.
constexpr std::chrono::milliseconds kProgressInterval(100);

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileClose>;

// A downloaded file, removed from the disk when its last holder lets go,
// and listed in kcore::TempFiles until then.
class TempFile {
 public:
  explicit TempFile(std::string path)
      : path_(std::move(path)), listed_(path_) {}
  ~TempFile() { ::unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  const std::string path_;
  const kcore::ListedTempFile listed_;
};

// One fetch, or one image load, asked for.
struct Job {
  kcore::SmartPtr<BaseAsyncEvent> event;
  // The event as a file event: set for a fetch, null for an image load.
  FileEvent* file_event = nullptr;
  // The image an image load fills; null for a fetch.
  kcore::SmartPtr<kestk::Image> image;
  std::string url;    // resolved against the base folder
  std::string shown;  // `url` for messages: without user information
  bool keep_file = false;
  // The largest file the job may fetch, and the setting that says so.
  uint64_t max_bytes = 0;
  const char* limit_name = "max_download_bytes";
  bool definition = false;
  std::string user_name;
  std::string password;
};

// How a fetch ended.
struct Outcome {
  bool ok = false;
  std::string path;
  std::string error;
  std::shared_ptr<TempFile> temp;  // the download, when there is one
  // For an image load: the decoded picture.
  kcore::SmartPtr<kestimg::Image> picture;
  // The failure came from the job's own cancellation (or the loader's
  // stop), not from what was fetched.
  bool stopped = false;
};

Outcome Failure(const std::string& error) {
  Outcome outcome;
  outcome.error = error;
  return outcome;
}

// The failure of a job whose work ran out of memory (std::bad_alloc, or
// anything else thrown). Its message is short enough to need no memory of
// its own.
Outcome OutOfMemory() {
  Outcome outcome;
  outcome.error = "out of memory";
  return outcome;
}

// `work()`, or OutOfMemory when it throws: a worker's job fails, and the
// worker goes on.
template <class Work>
Outcome Guarded(Work work) {
  try {
    return work();
  } catch (...) {
    return OutOfMemory();
  }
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

std::string Bytes(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// The local path that an image load's URL names, or empty for a download.
std::string LocalPathOf(const std::string& url) {
  const std::string scheme = GetUrlScheme(url);
  if (scheme.empty()) return url;
  std::string path;
  if (scheme == "file" && FileUrlToPath(url, path)) return path;
  return {};
}

// The result of reading a local file in place. A definition's size is
// checked against its limit here; any other file's is left to its reader
// (a picture's to Decode).
Outcome CheckLocalFile(const Job& job, const std::string& path) {
  if (path.empty()) return Failure("empty file path");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return Failure("cannot open " + path + ": " + ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) return Failure(path + " is not a regular file");
  if (job.definition && static_cast<uint64_t>(st.st_size) > job.max_bytes) {
    return Failure(path + ": the definition of " +
                   Bytes(static_cast<uint64_t>(st.st_size)) +
                   " is larger than the limit of " + Bytes(job.max_bytes) +
                   " (" + job.limit_name + ")");
  }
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

// Decoded pictures by URL, shared by the image loads of one loader. An
// entry does not hold its picture: the picture (a SharedPicture) takes
// itself out of its entry when its last holder lets go, and a load takes a
// reference only while the picture still has one (TryAddRef), both under
// the cache's lock. The cache lives as long as the loader or the last of
// its pictures, whichever goes later.
struct PictureCache {
  struct Entry {
    // A load of this URL is fetching and decoding; `waiting` are the loads
    // of the same URL that arrived meanwhile and share its result.
    bool loading = false;
    std::vector<Job> waiting;
    // The picture, while some image holds it; not held here.
    const kestimg::Image* picture = nullptr;
    // A local file's size and time stamp when it was decoded; empty for a
    // download.
    std::string stamp;
  };
  std::mutex mu;
  std::map<std::string, Entry> entries;  // guarded by mu
};

class SharedPicture : public kestimg::Image {
 public:
  SharedPicture(std::shared_ptr<PictureCache> cache, std::string key)
      : cache_(std::move(cache)), key_(std::move(key)) {}

 protected:
  void OnZeroReferences() const override {
    {
      std::lock_guard<std::mutex> lock(cache_->mu);
      const auto it = cache_->entries.find(key_);
      if (it != cache_->entries.end() && it->second.picture == this) {
        if (it->second.loading) {
          it->second.picture = nullptr;
        } else {
          cache_->entries.erase(it);
        }
      }
    }
    delete this;
  }

 private:
  const std::shared_ptr<PictureCache> cache_;
  const std::string key_;
};

// The size and modification time of a local file, or empty when it cannot
// be read: a decoded picture of that file is shared while they stay.
std::string FileStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  // Posts the completion of `job` to the viewer thread. Never throws: when
  // memory runs out, the job is failed and posted again.
  void Deliver(Job job, Outcome outcome);

 private:
  // A worker thread, and the http session of its downloads, made on its
  // first one.
  struct Worker {
    std::thread thread;
    std::mutex mu;  // guards `session`: Shutdown wakes it from elsewhere
    std::unique_ptr<HttpSession> session;
  };
  class DownloadSink;

  void WorkerMain(Worker* worker);
  // Starts one more worker when the queue holds more jobs than there are
  // workers waiting for one, up to the configured count. Workers start
  // with the first jobs that need them, so a process that fetches
  // nothing, or little, starts few threads. Returns false when there is
  // no worker at all and none could be started (the system refused a
  // thread), so that nothing would ever run the queue. Called with mu_
  // held.
  bool StartWorkerIfNeeded();
  bool ShouldStop(const Job& job) const {
    return stop_.load(std::memory_order_acquire) || job.event->IsCancelled();
  }
  // The failure of a job that was cancelled or whose loader stopped.
  Outcome Stopped(const Job& job, const char* while_doing) const;
  // Fetches on the calling thread, downloading through `worker`'s session,
  // or through a session of its own when `worker` is null. `report` posts
  // status and progress to the viewer thread.
  Outcome Fetch(const Job& job, Worker* worker, bool report);
  Outcome Download(const Job& job, Worker* worker, bool report);
  // The http session of `worker` (made and kept there on first use), or a
  // new one in `own` when `worker` is null; null, with the reason in
  // `error`, when the http module cannot be loaded or start one.
  HttpSession* SessionFor(Worker* worker, std::unique_ptr<HttpSession>* own,
                          std::string* error);
  // Runs an image load: shares a picture decoded for the same URL, waits
  // for a decode of it in progress, or fetches and decodes it.
  void RunImageJob(Job job, Worker* worker);
  // Decodes the fetched file of an image load into a picture shared under
  // `key`; the download, if any, is released here.
  Outcome Decode(const Job& job, Outcome fetched, const std::string& key);
  // Hands an image load its outcome, then delivers it.
  void FinishImageJob(Job job, Outcome outcome);
  // Puts a job back at the front of the queue (or fails it once the loader
  // has shut down).
  void Requeue(Job job);
  // Keeps a kept download for reuse; when one for the same URL is kept
  // already, the outcome takes that one instead.
  void KeepIfAsked(const Job& job, Outcome& outcome);
  // A kept download of the job's URL that is still there.
  bool FindKept(const Job& job, Outcome* outcome);

  const kcore::SmartPtr<kestk::World> world_;
  const LoaderOptions options_;
  const std::shared_ptr<PictureCache> pictures_ =
      std::make_shared<PictureCache>();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;    // guarded by mu_
  bool shut_down_ = false;  // guarded by mu_
  // Kept downloads by URL and user name.
  std::map<std::string, std::shared_ptr<TempFile>> kept_;  // guarded by mu_
  std::atomic<bool> stop_{false};
  const size_t max_workers_;
  // Grows under mu_ until the shutdown, and is fixed from then on.
  std::vector<std::unique_ptr<Worker>> workers_;
  size_t idle_workers_ = 0;  // guarded by mu_: workers waiting for a job
};

Loader::Impl::Impl(const kcore::SmartPtr<kestk::World>& world,
                   const LoaderOptions& options)
    : world_(world),
      options_(options),
      max_workers_(options.worker_count > 0
                       ? static_cast<size_t>(options.worker_count)
                       : 1) {}

bool Loader::Impl::StartWorkerIfNeeded() {
  if (jobs_.size() <= idle_workers_ || workers_.size() >= max_workers_) {
    return true;
  }
  try {
    workers_.push_back(std::make_unique<Worker>());
  } catch (...) {
    return !workers_.empty();  // no memory: as for no thread, below
  }
  Worker* const worker = workers_.back().get();
  try {
    worker->thread = std::thread([this, worker] { WorkerMain(worker); });
  } catch (...) {
    workers_.pop_back();  // the workers there are take the job, if any
    return !workers_.empty();
  }
  return true;
}

bool Loader::Impl::IsShutDown() const {
  std::lock_guard<std::mutex> lock(mu_);
  return shut_down_;
}

bool Loader::Impl::Submit(Job job, bool synchronous) {
  if (synchronous) {
    Outcome outcome = Guarded([&] {
      return IsShutDown() ? Failure("the loader has shut down; cannot fetch " +
                                    job.shown)
                          : Fetch(job, nullptr, /*report=*/false);
    });
    if (world_->IsViewerThread()) {
      try {
        KeepIfAsked(job, outcome);
      } catch (...) {
      }
      try {
        CompleteJob(job, outcome);
      } catch (...) {
        if (job.event->IsPending())
          job.event->Complete(BaseAsyncEvent::kFailure);
      }
      // A download that is not kept is removed here, after OnComplete.
    } else {
      Deliver(std::move(job), std::move(outcome));
    }
    return true;
  }
  try {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!shut_down_) {
        jobs_.push_back(std::move(job));
        if (StartWorkerIfNeeded()) {
          cv_.notify_one();
          return true;
        }
        job = std::move(jobs_.back());
        jobs_.pop_back();
      }
    }
    const std::string error =
        IsShutDown() ? "the loader has shut down; cannot fetch " + job.shown
                     : "cannot start a thread to fetch " + job.shown;
    Deliver(std::move(job), Failure(error));
  } catch (...) {
    Deliver(std::move(job), OutOfMemory());  // not queued: `job` is whole
  }
  return true;
}

void Loader::Impl::Requeue(Job job) {
  try {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!shut_down_) {
        jobs_.push_front(std::move(job));
        StartWorkerIfNeeded();  // the caller is a worker: one is there
        cv_.notify_one();
        return;
      }
    }
    const std::string error =
        "the loader shut down before fetching " + job.shown;
    Deliver(std::move(job), Failure(error));
  } catch (...) {
    Deliver(std::move(job), OutOfMemory());  // not queued: `job` is whole
  }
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
    std::lock_guard<std::mutex> lock(worker->mu);
    if (worker->session) worker->session->WakeUp();
  }
  for (Job& job : queued) {
    const std::string error =
        "the loader shut down before fetching " + job.shown;
    Deliver(std::move(job), Failure(error));
  }
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
  std::map<std::string, std::shared_ptr<TempFile>> kept;
  {
    std::lock_guard<std::mutex> lock(mu_);
    kept.swap(kept_);
  }
  // Kept files are removed here, unless a completion still pending holds
  // one; then it goes once that completion has run.
}

void Loader::Impl::WorkerMain(Worker* worker) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      ++idle_workers_;
      cv_.wait(lock, [this] { return shut_down_ || !jobs_.empty(); });
      --idle_workers_;
      if (shut_down_) return;  // Shutdown has taken the queued jobs
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (job.image) {
      RunImageJob(std::move(job), worker);
      continue;
    }
    Outcome outcome =
        Guarded([&] { return Fetch(job, worker, /*report=*/true); });
    Deliver(std::move(job), std::move(outcome));
  }
}

bool Loader::Impl::FindKept(const Job& job, Outcome* outcome) {
  std::shared_ptr<TempFile> temp;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = kept_.find(job.url + '\n' + job.user_name);
    if (it == kept_.end()) return false;
    temp = it->second;
  }
  if (!FileExists(temp->path())) return false;
  outcome->ok = true;
  outcome->path = temp->path();
  outcome->temp = std::move(temp);
  return true;
}

void Loader::Impl::KeepIfAsked(const Job& job, Outcome& outcome) {
  if (!outcome.ok || !outcome.temp || !job.keep_file) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (shut_down_) return;
  std::shared_ptr<TempFile>& kept = kept_[job.url + '\n' + job.user_name];
  if (kept == outcome.temp) return;
  // Of two downloads of one URL the first one kept stays: whoever was
  // given its path may still be using it.
  if (kept && FileExists(kept->path())) {
    outcome.path = kept->path();
    outcome.temp = kept;
  } else {
    kept = outcome.temp;
  }
}

Outcome Loader::Impl::Stopped(const Job& job, const char* while_doing) const {
  Outcome outcome =
      Failure(job.event->IsCancelled() ? "cancelled"
                                       : std::string("the loader shut down ") +
                                             while_doing + " " + job.shown);
  outcome.stopped = true;
  return outcome;
}

void Loader::Impl::RunImageJob(Job job, Worker* worker) {
  std::string key;
  // Until the entry is marked loading, memory that runs out fails this job
  // alone; `job` is still whole wherever that can happen.
  try {
    key = job.url;
    const std::string local = LocalPathOf(job.url);
    std::string stamp = local.empty() ? std::string() : FileStamp(local);
    std::unique_lock<std::mutex> lock(pictures_->mu);
    PictureCache::Entry& entry = pictures_->entries[key];
    if (entry.loading) {
      entry.waiting.push_back(std::move(job));
      return;  // the load in progress finishes this one too
    }
    if (entry.picture != nullptr && entry.stamp == stamp &&
        entry.picture->TryAddRef()) {
      kcore::SmartPtr<kestimg::Image> picture(
          const_cast<kestimg::Image*>(entry.picture));
      entry.picture->Release();  // the SmartPtr holds the reference now
      lock.unlock();
      Outcome outcome;
      outcome.ok = true;
      outcome.path = local;
      outcome.picture = std::move(picture);
      FinishImageJob(std::move(job), std::move(outcome));
      return;
    }
    // None yet, one being freed, or a file that has changed: decode anew.
    entry.stamp = std::move(stamp);
    entry.picture = nullptr;
    entry.loading = true;
  } catch (...) {
    Deliver(std::move(job), OutOfMemory());
    return;
  }
  Outcome outcome = Guarded(
      [&] { return Decode(job, Fetch(job, worker, /*report=*/true), key); });
  std::vector<Job> waiting;
  {
    std::lock_guard<std::mutex> lock(pictures_->mu);
    PictureCache::Entry& entry = pictures_->entries[key];
    waiting.swap(entry.waiting);
    entry.loading = false;
    if (outcome.ok) {
      entry.picture = outcome.picture.Get();
    } else {
      pictures_->entries.erase(key);
    }
  }
  // When this load was cancelled, the others of the URL still want the
  // picture: the first of them starts again.
  const bool retry =
      !outcome.ok && outcome.stopped && !stop_.load(std::memory_order_acquire);
  // This job is finished last and takes this thread's reference to the
  // picture, so that none is left here once the images have it.
  for (Job& other : waiting) {
    if (retry) {
      Requeue(std::move(other));
      continue;
    }
    Outcome copy;
    try {
      copy = outcome;
    } catch (...) {
      copy = OutOfMemory();
    }
    FinishImageJob(std::move(other), std::move(copy));
  }
  FinishImageJob(std::move(job), std::move(outcome));
}

Outcome Loader::Impl::Decode(const Job& job, Outcome fetched,
                             const std::string& key) {
  if (!fetched.ok) return fetched;
  if (ShouldStop(job)) return Stopped(job, "before decoding");
  struct stat st;
  if (::stat(fetched.path.c_str(), &st) == 0 &&
      static_cast<uint64_t>(st.st_size) > options_.max_download_bytes) {
    return Failure(job.shown + ": the picture file of " +
                   Bytes(static_cast<uint64_t>(st.st_size)) +
                   " is larger than the limit of " +
                   Bytes(options_.max_download_bytes) +
                   " (max_download_bytes)");
  }
  kestimg::DecodeLimits limits;
  limits.max_image_pixels = options_.max_image_pixels;
  limits.max_decoded_bytes_total = options_.max_decoded_bytes_total;
  std::string error;
  const kcore::SmartPtr<kestimg::Image> pixels =
      kestimg::DecodeImageFile(fetched.path, &error, limits);
  if (!pixels) {
    // The reason names the file read, a temporary one for a download: name
    // the URL instead.
    const std::string prefix = fetched.path + ": ";
    if (error.compare(0, prefix.size(), prefix) == 0)
      error.erase(0, prefix.size());
    return Failure(job.shown + ": " + error);
  }
  Outcome outcome;
  outcome.ok = true;
  outcome.path = fetched.path;
  outcome.picture = new SharedPicture(pictures_, key);
  for (size_t i = 0; i < pixels->GetNumFrames(); ++i)
    outcome.picture->AddFrame(pixels->GetFrame(i));
  return outcome;  // without the download: it is removed as `fetched` goes
}

void Loader::Impl::FinishImageJob(Job job, Outcome outcome) {
  if (outcome.ok) {
    if (job.event->IsCancelled()) {
      outcome = Failure("cancelled");
    } else {
      job.image->SetImageData(outcome.picture);
      job.image->SetLoadError(std::string());
    }
  }
  // The picture goes with the image; the completion needs only the rest.
  outcome.picture = nullptr;
  Deliver(std::move(job), std::move(outcome));
}

void Loader::Impl::Deliver(Job job, Outcome outcome) {
  // A failed image load leaves its image without pixels, with the reason;
  // a cancelled one leaves it alone.
  if (job.image && !outcome.ok && !job.event->IsCancelled()) {
    job.image->SetImageData(nullptr);
    try {
      job.image->SetLoadError(OneLine(outcome.error));
    } catch (...) {
      job.image->SetLoadError(OutOfMemory().error);
    }
  }
  try {
    KeepIfAsked(job, outcome);
  } catch (...) {
    // Not kept: the download goes with the outcome, the fetch succeeds.
  }
  // The task takes the job and its outcome out of `posted` when it runs,
  // so that the event is released on the viewer thread, never here (its
  // destructor may be a component's), and a download not kept right after
  // OnComplete; a cancelled job is delivered too, for that reason.
  // This thread keeps `posted` until the post is done: when the queue has
  // no memory for the task, the job is still here and is posted again a
  // little later, failed, so that its event still completes.
  const kplat::WaitKey key = job.event->GetWaitKey();
  for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
    try {
      const auto posted = std::make_shared<std::pair<Job, Outcome>>(
          std::move(job), attempt == 0 ? std::move(outcome) : OutOfMemory());
      try {
        world_->PostTask(
            [posted] {
              // Both leave `posted` here: the event and a download not
              // kept are released on this thread, once OnComplete returns.
              const Job done = std::move(posted->first);
              const Outcome result = std::move(posted->second);
              CompleteJob(done, result);
            },
            key);
        return;
      } catch (...) {
        job = std::move(posted->first);
        throw;
      }
    } catch (...) {
      std::this_thread::sleep_for(kPostRetryPause);
    }
  }
}

Outcome Loader::Impl::Fetch(const Job& job, Worker* worker, bool report) {
  if (ShouldStop(job)) return Stopped(job, "before fetching");
  if (job.url.empty()) return Failure("empty URL");
  const std::string scheme = GetUrlScheme(job.url);
  if (scheme.empty()) return CheckLocalFile(job, job.url);
  if (scheme == "file") {
    std::string path;
    if (!FileUrlToPath(job.url, path))
      return Failure("not a local file URL: " + job.shown);
    return CheckLocalFile(job, path);
  }
  if (scheme == "http" || scheme == "https") {
    Outcome kept;
    if (job.keep_file && FindKept(job, &kept)) return kept;
    return Download(job, worker, report);
  }
  return Failure("unsupported protocol \"" + scheme + "\": " + job.shown);
}

// Writes a download's body to its file within the size limit, and reports
// its progress to the viewer thread.
class Loader::Impl::DownloadSink : public HttpSink {
 public:
  DownloadSink(const Impl* impl, const Job& job, FILE* file, bool report)
      : impl_(impl), job_(job), file_(file), report_(report) {}

  bool Write(const char* data, size_t bytes) override {
    if (bytes > job_.max_bytes - written_) {
      too_large_ = true;
      return false;
    }
    if (std::fwrite(data, 1, bytes, file_) != bytes) {
      write_failed_ = true;
      return false;
    }
    written_ += bytes;
    return true;
  }

  void Progress(uint64_t received, uint64_t expected) override {
    if (!report_ || received == reported_) return;
    // At most one report per interval; the transfer's last call, which
    // repeats its count, is then still reported.
    const Clock::time_point now = Clock::now();
    if (received == last_received_ || now - last_report_ >= kProgressInterval) {
      reported_ = received;
      last_report_ = now;
      const kcore::SmartPtr<BaseAsyncEvent> event = job_.event;
      impl_->world_->PostTask(
          [event, received, expected] {
            event->ReportProgress(received, expected);
          },
          event->GetWaitKey());
    }
    last_received_ = received;
  }

  bool ShouldStop() override { return impl_->ShouldStop(job_); }

  bool too_large() const { return too_large_; }
  bool write_failed() const { return write_failed_; }

 private:
  const Impl* const impl_;
  const Job& job_;
  FILE* const file_;
  const bool report_;
  uint64_t written_ = 0;
  bool too_large_ = false;
  bool write_failed_ = false;
  uint64_t reported_ = 0;
  uint64_t last_received_ = 0;
  Clock::time_point last_report_ = Clock::now();
};

HttpSession* Loader::Impl::SessionFor(Worker* worker,
                                      std::unique_ptr<HttpSession>* own,
                                      std::string* error) {
  if (worker != nullptr) {
    std::lock_guard<std::mutex> lock(worker->mu);
    if (worker->session) return worker->session.get();
  }
  const std::string path = options_.http_module.empty()
                               ? DefaultHttpModulePath()
                               : options_.http_module;
  const CreateHttpSessionFunction create = LoadHttpModule(path, error);
  if (create == nullptr) return nullptr;
  std::unique_ptr<HttpSession> session(create());
  if (!session) {
    *error = "the http module cannot start a session";
    return nullptr;
  }
  if (worker == nullptr) {
    *own = std::move(session);
    return own->get();
  }
  std::lock_guard<std::mutex> lock(worker->mu);
  worker->session = std::move(session);
  return worker->session.get();
}

Outcome Loader::Impl::Download(const Job& job, Worker* worker, bool report) {
  std::string error;
  std::unique_ptr<HttpSession> own_session;
  HttpSession* const session = SessionFor(worker, &own_session, &error);
  if (session == nullptr)
    return Failure("cannot fetch " + job.shown + ": " + error);

  const std::string ext = ExtensionOf(job.url);
  const std::string folder = options_.download_folder;
  const std::string path = kcore::FileSystem::MkTempFile(
      folder.empty() ? nullptr : folder.c_str(), "kestdl-", ext.c_str());
  if (path.empty())
    return Failure("cannot create a file for the download of " + job.shown);
  auto temp = std::make_shared<TempFile>(path);
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return Failure("cannot write " + path + ": " + ErrnoText(errno));

  if (report) {
    const kcore::SmartPtr<BaseAsyncEvent> event = job.event;
    world_->PostTask(
        [event, text = kcore::Symbol("Downloading " + job.shown)] {
          event->ReportStatus(text);
        },
        event->GetWaitKey());
  }
  HttpRequest request;
  request.url = job.url;
  request.user_name = job.user_name;
  request.password = job.password;
  request.connect_timeout_ms = options_.connect_timeout_ms;
  request.total_timeout_ms = options_.total_timeout_ms;
  request.max_redirects = options_.max_redirects;
  request.max_bytes = job.max_bytes;
  DownloadSink sink(this, job, file.get(), report);
  const HttpResult result = session->Transfer(request, sink);
  const bool closed = std::fclose(file.release()) == 0;

  using Status = HttpResult::Status;
  if (result.status == Status::kStopped) return Stopped(job, "while fetching");
  if (sink.too_large() || result.status == Status::kTooLarge) {
    return Failure(job.shown + ": the " +
                   (job.definition ? "definition" : "download") +
                   " is larger than the limit of " + Bytes(job.max_bytes) +
                   " (" + job.limit_name + ")");
  }
  if (sink.write_failed() || (result.status == Status::kOk && !closed))
    return Failure("cannot write the download of " + job.shown + " to " + path);
  if (result.status == Status::kTimedOut) {
    return Failure("timed out fetching " + job.shown + ": " +
                   WithoutUrlUserInfo(result.detail));
  }
  if (result.status != Status::kOk) {
    if (result.detail.empty())
      return Failure("the download of " + job.shown + " failed");
    return Failure("cannot fetch " + job.shown + ": " +
                   WithoutUrlUserInfo(result.detail));
  }
  if (result.http_status < 200 || result.http_status > 299) {
    return Failure("HTTP status " + std::to_string(result.http_status) +
                   " from " + job.shown);
  }
  Outcome outcome;
  outcome.ok = true;
  outcome.path = path;
  outcome.temp = std::move(temp);
  return outcome;
}

// Loader

kcore::SmartPtr<Loader> Loader::Create(
    const kcore::SmartPtr<kestk::World>& world, const LoaderOptions& options) {
  if (!world) return nullptr;
  return kcore::SmartPtr<Loader>(new Loader(world, options));
}

kcore::SmartPtr<Loader> Loader::GetLoader() {
  return kestk::CurrentObject<Loader>::Of().Get();
}

void Loader::SetLoader(const kcore::SmartPtr<Loader>& loader) {
  kestk::CurrentObject<Loader>::Of().Set(loader);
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
  try {
    job.url = url.str();
    if (!base.empty() && !job.url.empty() && !IsAbsoluteUrl(job.url))
      job.url = ResolveFileReference(job.url, base.str());
    job.shown = WithoutUserInfo(job.url);
    job.keep_file = keep_file;
    job.definition = event->GetKind() == FileEvent::Kind::kDefinition;
    const LoaderOptions& options = impl_->options();
    job.max_bytes = job.definition ? options.max_definition_bytes
                                   : options.max_download_bytes;
    if (job.definition) job.limit_name = "max_definition_bytes";
    job.user_name = user_name.str();
    job.password = password.str();
  } catch (...) {
    // No memory for the request: it fails, as any fetch does.
    impl_->Deliver(std::move(job), OutOfMemory());
    return true;
  }
  return impl_->Submit(std::move(job), synchronous);
}

bool Loader::LoadImage(const kcore::SmartPtr<kestk::Image>& image,
                       ImageLoaderEvent* event, const kcore::Symbol& base) {
  if (!image || event == nullptr || !event->IsPending()) return false;
  Job job;
  job.event = event;
  job.image = image;
  job.max_bytes = impl_->options().max_download_bytes;
  try {
    job.url = image->GetURL().str();
    if (!base.empty() && !job.url.empty() && !IsAbsoluteUrl(job.url))
      job.url = ResolveFileReference(job.url, base.str());
    job.shown = WithoutUserInfo(job.url);
  } catch (...) {
    impl_->Deliver(std::move(job), OutOfMemory());
    return true;
  }
  return impl_->Submit(std::move(job), /*synchronous=*/false);
}

void Loader::Shutdown() { impl_->Shutdown(); }

bool Loader::IsShutDown() const { return impl_->IsShutDown(); }

const LoaderOptions& Loader::GetOptions() const { return impl_->options(); }

}  // namespace kestloader
