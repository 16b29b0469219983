/*
 * Drives one watermark per viewer view. Init registers an observer for the view's kind, and each
 * observed change calls SetupWMMarkup, which compares the view's watermark URL and enabled flag
 * with the last ones. On a change, it starts an asynchronous load through a WatermarkFileEvent.
 * The event and the View hold each other until OnComplete passes the result to LoadCompleted,
 * which checks the file's size, parses the definition and replaces the markup. The destructor runs
 * Destroy, which removes the markup, unregisters the observer and cuts the observer's link back.
 */
#include "watermark/host/view.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "kcore/file_reader.h"
#include "kestk/preferences.h"
#include "kestk/view.h"
#include "kestk/world.h"
#include "kestloader/loader.h"
#include "kplat/kest_tracer.h"
#include "watermark/data/wm_data.h"
#include "watermark/display/wm_markup.h"
#include "watermark/host/view_kinds.h"
#include "watermark/host/view_observers.h"
#include "watermark/host/watermark_file_event.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {
namespace {

const kplat::KestTracer& Tracer() {
  static const kplat::KestTracer kTracer("Watermark", "View");
  return kTracer;
}

}  // namespace

// WatermarkFileEvent

WatermarkFileEvent::WatermarkFileEvent(const kcore::SmartPtr<View>& view)
    : view_(view) {}

WatermarkFileEvent::~WatermarkFileEvent() = default;

// Cancelling and then dropping the View means a completion that still arrives finds no view and
// does nothing.
void WatermarkFileEvent::CancelAndDetach() {
  Cancel();
  view_.Reset();
}

void WatermarkFileEvent::OnProgress(uint64_t /*done*/, uint64_t /*total*/) {}

void WatermarkFileEvent::OnComplete(EventStatus status) {
  if (status == kFailure) {
    Tracer()(kplat::kTraceInfo, "Failed to load watermark file - %s\n",
             GetErrorText().c_str());
  }
  // The View and this event hold each other while the load is out; the
  // completion ends that.
  const kcore::SmartPtr<View> view = std::move(view_);
  if (view) view->LoadCompleted(status, GetFilePath());
}

// The observers

void WatermarkObserverLink::WatermarkChanged() {
  // After Destroy has detached the view, later notifications are ignored.
  if (view_ != nullptr) view_->SetupWMMarkup();
}

// View

View::View() = default;

// The bases are freshly constructed rather than copied; only what Members covers is copied.
View::View(const View& other) : kcore::RefCounted(), kestk::ViewActor() {
  Members(*this) = Members(other);
}

View& View::operator=(const View& other) {
  if (this != &other) Members(*this) = Members(other);
  return *this;
}

View::~View() { Destroy(); }

bool View::IsLoading() const { return file_event_ && file_event_->IsPending(); }

void View::Init(const kcore::SmartPtr<kestk::View>& view) {
  view_ = view;
  if (!view_) return;
  const ViewKind* kind = FindViewKindOf(*view_);
  const kcore::SmartPtr<kestk::ViewObserver> observer =
      kind != nullptr ? kind->register_observer(*view_, this)
                      : kcore::SmartPtr<kestk::ViewObserver>();
  // For an unsupported view kind, observer_ stays null and no markup is set up.
  if (!observer) {
    Tracer()(kplat::kTraceInfo, "Init: Got unsuported View Type %d\n",
             static_cast<int>(view_->GetClassType().GetId()));
    return;
  }
  observer_ = observer;
  SetupWMMarkup();
}

void View::RemoveMarkup() {
  if (markup_ && view_)
    view_->RemoveMarkup(kcore::SmartPtr<kestk::Markup>(markup_));
  markup_.Reset();
}

void View::SetupWMMarkup() {
  if (!view_) return;
  bool enabled = false;
  const kcore::Symbol url = view_->GetWatermarkURL(enabled, preferences_);
  if (url == url_ && enabled == enabled_) return;  // nothing changed
  enabled_ = enabled;
  if (file_event_) file_event_->CancelAndDetach();  // held until replaced

  // url_ is stored as soon as a load starts, so after a failed load the same URL is not retried
  // until the URL or the enabled flag changes.
  if (!url.empty() && enabled) {
    url_ = url;
    const kcore::SmartPtr<kestloader::Loader> loader =
        kestloader::Loader::GetLoader();
    const kcore::SmartPtr<kestk::World> world = kestk::World::GetWorld();
    if (loader && world) {
      // The event holds a reference to this View and is handed to the world to manage.
      file_event_ = new WatermarkFileEvent(kcore::SmartPtr<View>(this));
      file_event_->SetKind(kestloader::FileEvent::Kind::kDefinition);
      world->ManageObject(kcore::SmartPtr<dom::ManagedObject>(file_event_));
      // The file is read in the completion (LoadCompleted), so a download
      // need not be kept after it: it is removed once read.
      loader->GetFileForUrl(url_, kcore::Symbol::EMPTY, file_event_.Get(),
                            /*keep_file=*/false, false, kcore::Symbol::EMPTY,
                            kcore::Symbol::EMPTY);
    }
    return;  // the current markup stays until the new file has loaded
  }
  // Disabled, or no URL: the markup and data go and url_ is cleared, so re-enabling the same URL
  // loads it again.
  RemoveMarkup();
  url_ = kcore::Symbol::EMPTY;
  data_.Reset();
}

void View::LoadCompleted(kestk::BaseAsyncEvent::EventStatus status,
                         const kcore::Symbol& path) {
  // On failure, or when the view is already gone, the event is dropped and the current markup
  // stays.
  if (status != kestk::BaseAsyncEvent::kSuccess || !view_) {
    file_event_.Reset();
    return;
  }
  // A definition beyond the loader's limit is refused before it is read,
  // like a load that failed.
  const kcore::SmartPtr<kestloader::Loader> loader =
      kestloader::Loader::GetLoader();
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path.str(), error);
  // If the size cannot be read, or there is no loader, the check is skipped and the file is read
  // anyway.
  if (loader && !error && size > loader->GetOptions().max_definition_bytes) {
    Tracer()(kplat::kTraceInfo,
             "Failed to load watermark file - the definition of %ju bytes is "
             "larger than the limit of %ju bytes (max_definition_bytes)\n",
             size,
             static_cast<uintmax_t>(loader->GetOptions().max_definition_bytes));
    file_event_.Reset();
    return;
  }
  kcore::SmartPtr<kcore::FileReader> reader(new kcore::FileReader());
  if (!reader->Open(path, 0, 8192)) return;  // nothing changes
  {
    IniFile ini(reader.Get());
    // A read that failed part way gave only a part of the definition: that
    // is a failed load, never a smaller watermark.
    if (reader->Failed()) {
      Tracer()(kplat::kTraceInfo,
               "Failed to load watermark file - cannot read %s: %s\n",
               path.c_str(), reader->GetFailure().c_str());
      reader->Close();
      file_event_.Reset();
      return;
    }
    reader->Close();
    data_ = new WMData(&ini, preferences_);
  }
  // The old markup is removed only after a successful parse, so every failed load above leaves the
  // previous watermark in place.
  RemoveMarkup();
  markup_ = new WMMarkup(data_, view_);
  view_->AddMarkup(kcore::SmartPtr<kestk::Markup>(markup_));
  file_event_.Reset();
}

void View::Destroy() {
  data_.Reset();
  if (view_) {
    if (markup_) view_->RemoveMarkup(kcore::SmartPtr<kestk::Markup>(markup_));
    if (observer_) {
      if (const ViewKind* kind = FindViewKindOf(*view_))
        kind->unregister_observer(*view_, observer_);
    }
  }
  // The link is detached even when view_ was already empty, so WatermarkChanged no longer reaches
  // this View.
  if (auto* link = dynamic_cast<WatermarkObserverLink*>(observer_.Get()))
    link->DetachView();
  observer_.Reset();
  markup_.Reset();
  view_.Reset();
}

}  // namespace watermark
