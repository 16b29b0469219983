#ifndef WATERMARK_HOST_WATERMARK_FILE_EVENT_H_
#define WATERMARK_HOST_WATERMARK_FILE_EVENT_H_

#include "kcore/smart_ptr.h"
#include "kestloader/file_event.h"

namespace watermark {

class View;

// The load of a view's watermark definition file. It holds its View while
// it is out, so the component lives until the completion has run; the
// completion (or a cancel) lets go of it.
class WatermarkFileEvent : public kestloader::FileEvent {
 public:
  explicit WatermarkFileEvent(const kcore::SmartPtr<View>& view);

  // Cancels the load and lets go of the View: a cancelled event never
  // completes, so it has nothing to keep alive.
  void CancelAndDetach();

 protected:
  ~WatermarkFileEvent() override;
  void OnProgress(uint64_t done, uint64_t total) override;
  // Traces a failure, then hands the status and the local file to the View.
  void OnComplete(EventStatus status) override;

 private:
  kcore::SmartPtr<View> view_;
};

}  // namespace watermark

#endif  // WATERMARK_HOST_WATERMARK_FILE_EVENT_H_
