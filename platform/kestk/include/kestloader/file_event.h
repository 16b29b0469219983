#ifndef KESTLOADER_FILE_EVENT_H_
#define KESTLOADER_FILE_EVENT_H_

#include "kcore/symbol.h"
#include "kestk/base_async_event.h"

namespace kestloader {

// The event of a file fetch (Loader::GetFileForUrl). On success the file
// is on the local disk at `GetFilePath()`; on failure `GetErrorText()`
// says why, in one line.
class FileEvent : public kestk::BaseAsyncEvent {
 public:
  FileEvent();

  // The local path of the fetched file; empty until the fetch succeeded.
  const kcore::Symbol& GetFilePath() const { return file_path_; }
  // The URL the fetch was asked for; empty before it started.
  const kcore::Symbol& GetURL() const { return url_; }

  // What the fetched file is, for the loader's limits
  // (kestloader::LoaderOptions): any file may be as large as
  // max_download_bytes; a watermark definition only as large as
  // max_definition_bytes, checked while it downloads (nothing past the
  // limit is written) and, for a local file, before the fetch completes.
  // Set it before the event is handed to the loader; kAnyFile by default.
  enum class Kind { kAnyFile, kDefinition };
  void SetKind(Kind kind) { kind_ = kind; }
  Kind GetKind() const { return kind_; }

  // For the loader, on the viewer thread before completing the event.
  void SetFilePath(const kcore::Symbol& path) { file_path_ = path; }
  void SetURL(const kcore::Symbol& url) { url_ = url; }

  // "FileEvent".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~FileEvent() override;

 private:
  kcore::Symbol file_path_;  // viewer thread
  kcore::Symbol url_;        // viewer thread
  Kind kind_ = Kind::kAnyFile;
};

}  // namespace kestloader

#endif  // KESTLOADER_FILE_EVENT_H_
