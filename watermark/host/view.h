#ifndef WATERMARK_HOST_VIEW_H_
#define WATERMARK_HOST_VIEW_H_

#include <tuple>

#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestk/base_async_event.h"
#include "kestk/view_actor.h"
#include "watermark/export.h"

namespace kestk {
class Preferences;
class View;
class ViewObserver;
}  // namespace kestk

namespace watermark {

class WatermarkFileEvent;
class WMData;
class WMMarkup;

// The watermark component of one viewer view: watches the view, loads the
// definition its watermark URL names, and keeps a watermark markup of that
// definition in the view, until the watermark is switched off or the
// component is destroyed.
//
// States: empty (made) → bound (Init) → loading (a file event is out; the
// markup of the previous definition, if any, is still shown) → shown. A
// watermark change from the view repeats the URL check; the same URL and
// flag change nothing, an empty URL or a disabled watermark removes the
// markup. A failed load keeps what was shown.
//
// Threads: the viewer thread only.
class WM_EXPORT View : public kestk::ViewActor {
 public:
  View();
  // Member-wise copies: the copy shares the view, markup, data, events and
  // observer.
  View(const View& other);
  View& operator=(const View& other);
  // Runs Destroy.
  ~View() override;

  // Binds to `view` and observes it by its kind (shape, drawing, document
  // or image view); then loads its watermark. A view of another kind is
  // traced and left without a watermark.
  void Init(const kcore::SmartPtr<kestk::View>& view) override;
  // Removes the markup from the view, stops observing it, and lets go of
  // everything but an outstanding file event (whose completion then finds
  // no view and does nothing).
  void Destroy() override;

  // Asks the view for its watermark URL and enabled flag, and loads, keeps
  // or removes the watermark accordingly.
  void SetupWMMarkup();
  // The end of the definition file's load: on success, reads the file at
  // `path` and replaces the markup by one of the new definition. A file
  // larger than the loader's max_definition_bytes is not read, and one
  // whose reading fails part way is not taken: either is traced as a
  // failed load, and nothing else changes.
  void LoadCompleted(kestk::BaseAsyncEvent::EventStatus status,
                     const kcore::Symbol& path);

  const kcore::SmartPtr<WMMarkup>& GetMarkup() const { return markup_; }
  const kcore::SmartPtr<WMData>& GetData() const { return data_; }
  const kcore::Symbol& GetURL() const { return url_; }
  bool IsEnabled() const { return enabled_; }
  bool IsLoading() const;

 private:
  // Removes the markup from the view and drops it.
  void RemoveMarkup();

  // Every member, for the member-wise copies.
  template <class Self>
  static auto Members(Self& v) {
    return std::tie(v.view_, v.markup_, v.data_, v.url_, v.enabled_,
                    v.file_event_, v.observer_, v.preferences_);
  }

  kcore::SmartPtr<kestk::View> view_;
  kcore::SmartPtr<WMMarkup> markup_;
  kcore::SmartPtr<WMData> data_;
  kcore::Symbol url_;
  bool enabled_ = false;
  kcore::SmartPtr<WatermarkFileEvent> file_event_;
  kcore::SmartPtr<kestk::ViewObserver> observer_;
  kcore::SmartPtr<kestk::Preferences> preferences_;
};

}  // namespace watermark

#endif  // WATERMARK_HOST_VIEW_H_
