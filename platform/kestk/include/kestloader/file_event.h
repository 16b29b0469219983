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
};

}  // namespace kestloader

#endif  // KESTLOADER_FILE_EVENT_H_
