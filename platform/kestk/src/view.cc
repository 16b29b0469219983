/*
 * A View holds a scene, markups through its MarkupHolder base, observers, a redraw callback and
 * watermark settings. It registers itself with the world current at construction. Draw paints an
 * optional white page, then the markups under the content, then the scene, then the other markups.
 * PickMarkup tests the markups in the reverse of that order. Notifications go to a snapshot of the
 * observers. Close sends OnViewClose and then releases everything; the destructor releases
 * everything without notifying.
 */
#include "kestk/view.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "kestk/class_type_ids.h"
#include "kestk/world.h"
#include "kestmu/primitives.h"

namespace kestk {

const ClassType View::CLASS_TYPE(class_type_ids::kView, &Object::CLASS_TYPE,
                                 "kestk::View");

// The world keeps only a raw pointer to this view, so LetEverythingGo must remove it.
View::View() : world_(World::GetWorld()) {
  if (world_) world_->AddView(this);
}

View::~View() { LetEverythingGo(); }

const ClassType& View::GetClassType() const { return CLASS_TYPE; }

const char* View::GetComponentViewType() const { return "view"; }

bool View::GetScene(kcore::SmartPtr<Scene>& scene) const {
  scene = scene_;
  return static_cast<bool>(scene);
}

// No equality check here: setting the same scene still notifies and redraws.
void View::SetScene(const kcore::SmartPtr<Scene>& scene) {
  scene_ = scene;
  Notify(&ViewObserver::OnSceneChange);
  RequestRedraw();
}

// Pages are numbered from 1. A smaller or unchanged page is ignored.
void View::SetCurrentPage(int page) {
  if (page < 1 || page == page_) return;
  page_ = page;
  RequestRedraw();
}

// mu_ lets the watermark be read from any thread. The preferences come from this view's world,
// else the current one, and are null when neither exists.
kcore::Symbol View::GetWatermarkURL(
    bool& enabled, kcore::SmartPtr<Preferences>& preferences) const {
  kcore::Symbol url;
  {
    std::lock_guard<std::mutex> lock(mu_);
    url = watermark_url_;
    enabled = watermark_enabled_;
  }
  const kcore::SmartPtr<World> world = world_ ? world_ : World::GetWorld();
  preferences = world ? world->GetPreferences() : nullptr;
  return url;
}

void View::SetWatermarkURL(const kcore::Symbol& url, bool enabled) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    watermark_url_ = url;
    watermark_enabled_ = enabled;
  }
  // Off the viewer thread, the notification runs later as a world task, and closed_ is checked
  // when it runs rather than now.
  if (world_ && !world_->IsViewerThread()) {
    // The task's reference keeps the view alive until it has run; the
    // caller holds one too, so a refused post never destroys the view here.
    const kcore::SmartPtr<View> self(this);
    world_->PostTask([self] {
      if (!self->closed_) self->Notify(&ViewObserver::OnWatermarkChange);
    });
    return;
  }
  if (!closed_) Notify(&ViewObserver::OnWatermarkChange);
}

void View::SetNavigationMode(NavigationMode mode) {
  if (navigation_mode_ == mode) return;
  navigation_mode_ = mode;
  Notify(&ViewObserver::OnNavigationSettingsChange);
}

void View::SetPickFilter(PickFilter filter) {
  if (pick_filter_ == filter) return;
  pick_filter_ = filter;
  Notify(&ViewObserver::OnSetPickFilter);
}

kcore::SmartPtr<Markup> View::PickMarkup(const kgeom::Pipeline& pipeline,
                                         const kgeom::DPoint2D& point) {
  // Nothing can be picked while printing. Otherwise a measuring context at the pipeline's
  // resolution builds the hit-test primitives.
  if (pipeline.IsPrinting()) return nullptr;
  const std::unique_ptr<kestcontext::Context2D> measuring =
      kestcontext::Context2D::CreateMeasuring(pipeline.GetResolution());
  // Drawing order: plane 0, then the others; the topmost is the last.
  std::vector<kcore::SmartPtr<Markup>> order;
  for (const bool under : {true, false}) {
    for (const kcore::SmartPtr<Markup>& m : GetMarkups()) {
      if (m->IsUnderContent() == under) order.push_back(m);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Markup& markup = **it;
    // HasMarkup is checked again because content code run for an earlier markup may have removed
    // this one.
    if (!HasMarkup(&markup) || !IsDrawn(markup, pipeline) ||
        markup.IsEphemeral() || !markup.GetContent())
      continue;
    // With the scene-only filter, only markups that ignore the filter can still be picked.
    if (pick_filter_ == kPickSceneOnly && !markup.IgnorePickFilter()) continue;
    kestmu::Primitives primitives;
    // The content is kept alive through the call: its code may replace it.
    const kcore::SmartPtr<kestmu::MarkupData> content = markup.GetContent();
    content->GetPrimitives(primitives, pipeline, measuring.get(),
                           kestmu::kModeHitTest);
    if (primitives.HitTest(point) != nullptr) return *it;
  }
  return nullptr;
}

void View::AddMarkup(const kcore::SmartPtr<Markup>& markup) {
  if (closed_ || !markup) return;
  if (markup->GetPageNum() == Markup::kUnassignedPage)
    markup->page_ = page_;  // quietly: the addition asks for the redraw
  MarkupHolder::AddMarkup(markup);
}

bool View::SelectMarkup(const kcore::SmartPtr<Markup>& markup, bool selected) {
  // Returns false for a null, foreign or ephemeral markup. An unchanged state returns true with no
  // redraw.
  if (!markup || !HasMarkup(markup.Get()) || markup->IsEphemeral())
    return false;
  if (markup->IsSelected() == selected) return true;
  markup->SetSelectedState(selected);
  RequestRedraw();
  return true;
}

void View::ClearSelection() {
  // GetSelectedMarkups returns a copy, so deselecting while looping is harmless.
  for (const kcore::SmartPtr<Markup>& markup : GetSelectedMarkups())
    SelectMarkup(markup, false);
}

std::vector<kcore::SmartPtr<Markup>> View::GetSelectedMarkups() const {
  std::vector<kcore::SmartPtr<Markup>> selected;
  for (const kcore::SmartPtr<Markup>& markup : GetMarkups()) {
    if (markup->IsSelected()) selected.push_back(markup);
  }
  return selected;
}

void View::ApplyPreferences(const kcore::SmartPtr<Preferences>& preferences) {
  // A copy: a hook may add or remove markups.
  const std::vector<kcore::SmartPtr<Markup>> markups = GetMarkups();
  for (const kcore::SmartPtr<Markup>& markup : markups)
    markup->OnApplyPreferences(preferences);
}

void View::SetRedrawCallback(RedrawCallback callback) {
  redraw_callback_ = std::move(callback);
}

void View::RequestRedraw() {
  // The flag and the counter are set before the callback, which runs synchronously on the caller's
  // thread.
  needs_redraw_.store(true, std::memory_order_release);
  redraw_requests_.fetch_add(1, std::memory_order_acq_rel);
  if (redraw_callback_) {
    // A copy: the callback may replace itself.
    const RedrawCallback callback = redraw_callback_;
    callback(*this);
  }
}

bool View::IsDrawn(const Markup& markup,
                   const kgeom::Pipeline& pipeline) const {
  if (!markup.IsOnPage(page_)) return false;
  // Printing uses the markup's printed flag, and the screen uses its visibility.
  return pipeline.IsPrinting() ? markup.IsPrinted() : markup.GetVisibility();
}

void View::DrawMarkups(bool under_content, const kgeom::Pipeline& pipeline,
                       kestcontext::Context2D& context) {
  // A copy: a markup's content may change the view while it draws.
  const std::vector<kcore::SmartPtr<Markup>> markups = GetMarkups();
  for (const kcore::SmartPtr<Markup>& markup : markups) {
    if (markup->IsUnderContent() != under_content) continue;
    if (!HasMarkup(markup.Get()) || !IsDrawn(*markup, pipeline)) continue;
    const kcore::SmartPtr<kestmu::MarkupData> content = markup->GetContent();
    if (!content) continue;
    int mode = kestmu::kModeScreen;
    // Print mode wins over highlight, so selected markups print like any other.
    if (pipeline.IsPrinting()) {
      mode = kestmu::kModePrint;
    } else if (markup->IsSelected()) {
      mode = kestmu::kModeHighlight;
    }
    kestmu::Primitives primitives;
    content->GetPrimitives(primitives, pipeline, &context, mode);
    primitives.Render(context);
  }
}

bool View::Draw(const kgeom::Pipeline& pipeline,
                kestcontext::Context2D& context, PageFill fill) {
  if (!context.CanDraw()) return false;
  // The flag is cleared before drawing, so a request made while drawing stays pending.
  needs_redraw_.store(false, std::memory_order_release);
  if (fill == PageFill::kWhite) {
    unsigned width = 0;
    unsigned height = 0;
    pipeline.GetPageSize(width, height);
    context.PushClip(kgeom::DBox2D(0, 0, width, height));
    context.FillPage(kgeom::Color(1.0f, 1.0f, 1.0f, 1.0f));
    context.PopClip();
  }
  DrawMarkups(/*under_content=*/true, pipeline, context);
  // The scene is held through its drawing: a markup may replace it.
  const kcore::SmartPtr<Scene> scene = scene_;
  if (scene) scene->DrawContent(pipeline, context);
  DrawMarkups(/*under_content=*/false, pipeline, context);
  return true;
}

bool View::IsObserverRegistered(const ViewObserver* observer) const {
  return std::any_of(observers_.begin(), observers_.end(),
                     [observer](const ObserverEntry& entry) {
                       return entry.observer.Get() == observer;
                     });
}

bool View::AddObserver(const kcore::SmartPtr<ViewObserver>& observer,
                       bool first) {
  // Registration is refused after closing, for null, and for an observer already present, so each
  // is notified at most once.
  if (closed_ || !observer || IsObserverRegistered(observer.Get()))
    return false;
  ObserverEntry entry{observer, first};
  // Example: with [A(first), B], adding C as first gives [A, C, B].
  if (first) {
    // After the other first ones, before every other.
    const auto at =
        std::find_if(observers_.begin(), observers_.end(),
                     [](const ObserverEntry& e) { return !e.first; });
    observers_.insert(at, std::move(entry));
  } else {
    observers_.push_back(std::move(entry));
  }
  return true;
}

bool View::RemoveObserver(const kcore::SmartPtr<ViewObserver>& observer) {
  const auto it = std::find_if(
      observers_.begin(), observers_.end(),
      [&observer](const ObserverEntry& e) { return e.observer == observer; });
  if (it == observers_.end()) return false;
  // The reference dies after the list is consistent again: its destructor
  // may call back.
  const kcore::SmartPtr<ViewObserver> held = std::move(it->observer);
  observers_.erase(it);
  return true;
}

void View::Notify(void (ViewObserver::*notification)()) {
  // The observers of now, each held through its call; one unregistered
  // meanwhile is skipped.
  std::vector<kcore::SmartPtr<ViewObserver>> round;
  round.reserve(observers_.size());
  for (const ObserverEntry& entry : observers_) round.push_back(entry.observer);
  for (const kcore::SmartPtr<ViewObserver>& observer : round) {
    // The pointer is checked again so that an observer removed by an earlier call is not notified.
    if (IsObserverRegistered(observer.Get())) ((*observer).*notification)();
  }
}

// This redraws even after closing, unlike OnMarkupListChanged.
void View::OnMarkupChanged(Markup& /*markup*/) { RequestRedraw(); }

void View::OnMarkupListChanged() {
  if (!closed_) RequestRedraw();
}

void View::Close() {
  if (closed_) return;
  // The caller's reference may be the markups' or observers' only one.
  const kcore::SmartPtr<View> keep(this);
  // Observers get OnViewClose while closed_ is still false.
  Notify(&ViewObserver::OnViewClose);
  closed_ = true;
  LetEverythingGo();
}

void View::LetEverythingGo() {
  // Setting closed_ first makes AddMarkup and AddObserver refuse anything that markup or observer
  // hooks try to add.
  closed_ = true;
  // First, so that nothing the markups' hooks start reaches this view
  // through the world (which takes references, even to a dying view).
  if (world_) world_->RemoveView(this);
  RemoveAllMarkups();
  std::vector<ObserverEntry> observers;
  // The list is emptied before the references are dropped, so an observer destructor that calls
  // back finds no entries.
  observers.swap(observers_);
  observers.clear();
  redraw_callback_ = nullptr;
}

}  // namespace kestk
