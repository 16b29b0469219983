#ifndef KESTLOADER_LOADER_H_
#define KESTLOADER_LOADER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestimg/image.h"
#include "kestk/image.h"
#include "kestk/world.h"
#include "kestloader/file_event.h"
#include "kestloader/image_loader_event.h"

namespace kestloader {

// How a loader fetches, and what it lets a fetch take. Tests shorten the
// timeouts and lower the limits.
struct LoaderOptions {
  // Threads that fetch and decode in the background; at least 1 is used.
  // Each works on one fetch or picture at a time, so this is also the
  // number of downloads in flight at once.
  int worker_count = 2;
  // Longest wait for a server to accept a connection, in milliseconds.
  long connect_timeout_ms = 5000;
  // Longest time one network fetch may take, redirects included, in
  // milliseconds.
  long total_timeout_ms = 20000;
  // Most redirects followed by one fetch; only to http and https URLs.
  long max_redirects = 5;
  // Folder for downloaded files; empty: the platform's temporary folder
  // (kplat::Settings) at the time of each download.
  std::string download_folder;
  // The http module, the file that holds the http(s) transfers (loaded on
  // the first http(s) fetch of the process, so that one that reads only
  // local files never loads the network libraries); empty: the one beside
  // libkestk. When it cannot be loaded, http(s) fetches fail and say why.
  std::string http_module;

  // Limits. What would pass one fails like any other failed fetch or load,
  // with a GetErrorText that names the limit, leaves no file behind, and is
  // never allocated for first. The defaults are far above what any real
  // watermark definition or picture needs.
  //
  // The largest file fetched or decoded, in bytes: a download whose
  // announced length passes it does not start, and one of unknown length
  // stops as soon as it has received more (at most one network buffer
  // more); a local picture file larger than it is not decoded.
  uint64_t max_download_bytes = uint64_t{256} << 20;
  // The largest watermark definition, in bytes: a fetch whose event says it
  // is one (FileEvent::Kind::kDefinition) stops downloading as soon as it
  // would pass it, and fails for a larger local file. The readers of
  // definitions (the watermark component, the `watermark` command) check a
  // definition's size against it again before they read it.
  uint64_t max_definition_bytes = uint64_t{4} << 20;
  // The largest document that is stamped (`watermark stamp`), in bytes, and
  // the most pages it may have. The loader leaves these to the stamping,
  // which checks a document against them before it reads its pages: its
  // size first, then the page count it states and the pages it has.
  uint64_t max_document_bytes = uint64_t{4} << 30;
  uint64_t max_document_pages = 100000;
  // The largest picture decoded, width x height in pixels (at most
  // kestimg::kMaxPixels), checked from the picture's header before its
  // pixels are read.
  uint64_t max_image_pixels = kestimg::kMaxPixels;
  // The most memory, in bytes, that the pixels of all pictures of the
  // process may take (kestimg::GetFrameBytesInUse) once a picture is
  // decoded, with what its decoding needs besides (a progressive JPEG's
  // coefficients, up to twice its pixels); a picture that would pass it is
  // refused before its pixels are allocated. Pictures shared by several
  // images count once (LoadImage). What drawing keeps of a picture to draw
  // it again sooner counts too, and is not kept when it would pass the
  // limit (the picture is then converted for each draw). The default
  // admits the largest picture of max_image_pixels in any form, a
  // progressive JPEG included.
  uint64_t max_decoded_bytes_total = uint64_t{640} << 20;
  // What one draw of a watermark lays out and draws: the first marks
  // (texts and pictures) of the page in its order, at most
  // `max_draw_marks` of them and texts of at most `max_draw_text_bytes`
  // together (as the definition writes them, before their variables are
  // filled in). The marks after the first that would pass are left out of
  // every draw, and the watermark component traces that once. Real
  // watermarks have a handful of short texts: the defaults keep far more,
  // and bound the time of a repaint of the largest definition that
  // max_definition_bytes lets through.
  uint64_t max_draw_marks = 1000;
  uint64_t max_draw_text_bytes = uint64_t{256} << 10;
};

// The viewer's loader: fetches files named by URL to the local disk on
// worker threads, decodes images there, and reports each fetch or load
// through its event, whose callbacks run on the world's viewer thread
// (kestk::BaseAsyncEvent).
//
// What it fetches:
// - a plain path, or a "file://" URL ("file:///a/b" or
//   "file://localhost/a/b"; no percent-decoding, as
//   kestloader/url.h): read in place; the result is the path itself,
//   once it is known to be a readable regular file;
// - an "http://" or "https://" URL: downloaded with libcurl, through the
//   http module (LoaderOptions::http_module), into a new file (see below), with
//   the connect and total timeouts of the options, at most `max_redirects`
//   redirects, and redirects only to http and https; an answer other than 2xx
//   is a failure;
// - any other scheme: refused (a failure).
//
// Downloaded files are named "kestdl-XXXXXX" (plus the extension of the
// URL's file name, if any) in the download folder, and listed in
// kcore::TempFiles while they exist. A failed or cancelled download's file
// is removed at once. A kept file (`keep_file`) stays until the loader
// shuts down, or until its completion has run if that is later, and is
// reused: a later kept fetch of the same URL with the same user name
// completes with that file while it is still there, without fetching
// again. Any other download is removed right after its `OnComplete`
// returns. Files read in place are never removed.
//
// Messages (GetErrorText, status reports) never show the user information
// of a URL ("alice:s3cret@"): see WithoutUserInfo.
//
// Every event handed over completes exactly once, on the viewer thread,
// unless it is cancelled (then it never completes). Failures complete with
// kestk::BaseAsyncEvent::kFailure and a one-line `GetErrorText`. The loader
// lets go of its reference to an event on the viewer thread too, even for
// a cancelled one, so an event's destructor never runs on a worker.
//
// Shut the loader down before the world: fetches in flight are aborted and
// complete with failure through the world's queue, which the world's
// Shutdown still runs. (Once the world has shut down, completions have
// nowhere to go and are dropped on the worker.) All methods are
// thread-safe.
class Loader : public kcore::RefCounted {
 public:
  // A loader whose events complete through `world`'s queue, with its worker
  // threads started; null when `world` is null.
  static kcore::SmartPtr<Loader> Create(
      const kcore::SmartPtr<kestk::World>& world,
      const LoaderOptions& options = LoaderOptions());

  // The current loader; null when none is set.
  static kcore::SmartPtr<Loader> GetLoader();
  // Makes `loader` current (null: none).
  static void SetLoader(const kcore::SmartPtr<Loader>& loader);

  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // Fetches `url` to a local file and completes `event` with its path
  // (FileEvent::GetFilePath) or with a failure.
  // - `url`: an absolute URL or a local path.
  // - `base`: the folder (a path or a URL) against which a relative `url`
  //   is resolved (ResolveFileReference); empty: a relative `url` is a path
  //   from the current working folder.
  // - `event`: held by the loader until the fetch has ended.
  // - `keep_file`: keep a downloaded file until the loader shuts down, and
  //   reuse it for later kept fetches of the same URL (see above); false:
  //   always download afresh, and remove the file once `OnComplete` has
  //   returned, so the file must be read there.
  // - `synchronous`: fetch on the calling thread, blocking it. On the
  //   viewer thread the event has then completed when the call returns;
  //   elsewhere its completion is posted to the viewer thread as usual.
  // - `user_name`, `password`: credentials for an http(s) server that asks
  //   for them (sent only to the URL's own host); empty: none.
  // Returns true when the fetch was taken on (the event will complete
  // unless cancelled); false, doing nothing, when `event` is null, has
  // completed or was cancelled.
  bool GetFileForUrl(const kcore::Symbol& url, const kcore::Symbol& base,
                     FileEvent* event, bool keep_file, bool synchronous,
                     const kcore::Symbol& user_name,
                     const kcore::Symbol& password);

  // Loads the picture that `image` names (kestk::Image::GetURL) into it:
  // the URL is fetched as GetFileForUrl fetches (local files and "file://"
  // read in place, http(s) downloaded and removed after decoding), relative
  // URLs resolved against `base` as there, and the file is decoded on a
  // worker thread with kestimg::DecodeImageFile (PNG or JPEG) within the
  // limits of the options. On success the pixels are stored with
  // kestk::Image::SetImageData before `event` completes with success. On
  // any failure (no URL, fetch, decoding, a limit) the image's pixel data
  // is emptied, the reason stored (kestk::Image::SetLoadError) and `event`
  // completes with failure and the same one-line GetErrorText. A cancelled
  // load never completes, and its pixels are not stored when it was
  // cancelled before decoding ended.
  //
  // Pictures are decoded once: loads of the same URL (a local file as long
  // as its size and time stamp stay the same) share one decoded picture,
  // whether they run at the same time or one after another, for as long as
  // any image holds it; it is freed when the last one lets go.
  //
  // `image` and `event` are held by the loader until the load has ended.
  // Returns true when the load was taken on; false, doing nothing, when
  // `image` or `event` is null or `event` has completed or was cancelled.
  bool LoadImage(const kcore::SmartPtr<kestk::Image>& image,
                 ImageLoaderEvent* event, const kcore::Symbol& base);

  // Stops the loader: fetches waiting for a worker complete with failure,
  // fetches in flight are aborted (within a fraction of a second) and
  // complete with failure, the workers are joined, and kept files are
  // released (see above). Later fetches complete with failure. Idempotent.
  // It waits for the workers only, never for the viewer thread, so it may
  // be called on any thread, an event callback included.
  void Shutdown();
  bool IsShutDown() const;

  const LoaderOptions& GetOptions() const;

 protected:
  // Shuts down.
  ~Loader() override;

 private:
  class Impl;
  Loader(const kcore::SmartPtr<kestk::World>& world,
         const LoaderOptions& options);

  const std::unique_ptr<Impl> impl_;
};

}  // namespace kestloader

#endif  // KESTLOADER_LOADER_H_
