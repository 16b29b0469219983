#ifndef KESTK_VIEW_H_
#define KESTK_VIEW_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kcore/symbol.h"
#include "kestcontext/context2d.h"
#include "kestk/markup.h"
#include "kestk/markup_holder.h"
#include "kestk/object.h"
#include "kestk/preferences.h"
#include "kestk/scene.h"
#include "kestk/view_observer.h"
#include "kgeom/geometry.h"
#include "kgeom/pipeline.h"

namespace kestk {

class World;

// A window of the viewer onto a scene: it shows the scene's page with the
// markups it holds, keeps the watermark settings that components read, and
// tells its observers what changes. The kinds of view (ShapeView,
// DrawingView, DocumentView, ImageView) differ in the observers they take.
//
// The platform's user makes a view on the viewer thread while the world is
// current (the view joins that world, which then asks it to redraw when a
// property group has loaded and applies preferences to its markups), sets
// its scene and its watermark, draws it (View::Draw, or kestk/view_render.h
// for files), and closes it (Close) when done.
//
// Ownership: the view holds its scene, its markups and its observers by
// counted references. Markups and components often hold the view in turn
// (a watermark markup does); Close breaks those cycles, and the view's
// destruction does the same for a view that was not closed.
//
// Viewer thread only, except where a method says otherwise.
class View : public Object, public MarkupHolder {
 public:
  static const ClassType CLASS_TYPE;

  // How dragging in the view moves it.
  enum NavigationMode : int {
    kNavigatePan = 0,
    kNavigateZoom = 1,
    kNavigateRotate = 2,
  };
  // What can be picked in the view (PickMarkup).
  enum PickFilter : int {
    // Markups and the scene.
    kPickAll = 0,
    // The scene only: markups are picked only when they ignore the filter
    // (Markup::IgnorePickFilter).
    kPickSceneOnly = 1,
  };

  // Runs when the view asks to be drawn again; see SetRedrawCallback.
  using RedrawCallback = std::function<void(View& view)>;

  const ClassType& GetClassType() const override;

  // The name that component factories know this kind of view by
  // ("shapeview", "drawingview", "documentview", "imageview"); "view" for
  // a view of no particular kind.
  virtual const char* GetComponentViewType() const;

  // The world the view joined when it was made; null when none was
  // current.
  const kcore::SmartPtr<World>& GetWorld() const { return world_; }

  // The scene.
  //
  // Sets `scene` to the scene shown and returns true; empties it and
  // returns false when the view shows none.
  bool GetScene(kcore::SmartPtr<Scene>& scene) const;
  // Shows `scene` (null: none), then notifies OnSceneChange and asks for a
  // redraw.
  void SetScene(const kcore::SmartPtr<Scene>& scene);

  // The page shown, counted from 1 (1 at first). Markups of other pages are
  // not drawn. A change asks for a redraw; values below 1 are ignored.
  void SetCurrentPage(int page);
  int GetCurrentPage() const { return page_; }

  // The watermark.
  //
  // Returns the URL of the view's watermark definition (empty when it has
  // none), sets `enabled` to whether the watermark is switched on, and
  // `preferences` to the preferences the watermark is read with: the
  // world's (null when the view has no world and none is current). Any
  // thread.
  kcore::Symbol GetWatermarkURL(
      bool& enabled, kcore::SmartPtr<Preferences>& preferences) const;
  // Sets the watermark URL and enabled flag, then notifies
  // OnWatermarkChange to every observer, also when nothing changed (the
  // observers compare). Any thread: the notification runs on the world's
  // viewer thread, now when called there, else posted there (and dropped
  // once the world has shut down); a view without a world notifies on the
  // calling thread. A closed view stores the values and notifies nobody.
  void SetWatermarkURL(const kcore::Symbol& url, bool enabled);

  // Navigation and picking.
  //
  // A change notifies OnNavigationSettingsChange.
  void SetNavigationMode(NavigationMode mode);
  NavigationMode GetNavigationMode() const { return navigation_mode_; }
  // A change notifies OnSetPickFilter.
  void SetPickFilter(PickFilter filter);
  PickFilter GetPickFilter() const { return pick_filter_; }
  // The markup drawn topmost at `point` (device pixels, y downwards) on
  // the screen page of `pipeline`: the last one in drawing order whose
  // content has a text or image there. Only visible markups of the current
  // page that are not ephemeral and that the pick filter lets through are
  // considered. Null when none is hit.
  kcore::SmartPtr<Markup> PickMarkup(const kgeom::Pipeline& pipeline,
                                     const kgeom::DPoint2D& point);

  // Markups (see MarkupHolder).
  //
  // Adds `markup` as MarkupHolder::AddMarkup does and asks for a redraw. A
  // markup of no page yet takes the current page. Ignored once the view is
  // closed.
  void AddMarkup(const kcore::SmartPtr<Markup>& markup) override;

  // Selects (true) or deselects (false) `markup`: it is drawn highlighted
  // on screen while selected and hears OnSetSelected; its parent markups
  // hear OnChildSetSelected. Several markups may be selected at once.
  // Returns false, changing nothing, when the markup is not in this view or
  // is ephemeral; true otherwise (also when it already was in that state,
  // which calls no hook). A change asks for a redraw.
  bool SelectMarkup(const kcore::SmartPtr<Markup>& markup, bool selected);
  // Deselects every selected markup.
  void ClearSelection();
  // The selected markups in drawing order.
  std::vector<kcore::SmartPtr<Markup>> GetSelectedMarkups() const;

  // Calls OnApplyPreferences with `preferences` on every markup, in order
  // (a markup added or removed meanwhile may be missed or still called).
  void ApplyPreferences(const kcore::SmartPtr<Preferences>& preferences);

  // Redraws.
  //
  // `callback` runs on every redraw request, on the viewer thread, inside
  // the code that asked (a markup's, a component's): it should only note or
  // schedule the draw (post a task to the world), never draw there. Empty:
  // none.
  void SetRedrawCallback(RedrawCallback callback);
  // Marks the view as needing a draw, counts the request and runs the
  // callback. Markups ask through Markup::NotifyContentChanged; the world
  // asks every view when a property group has loaded.
  void RequestRedraw();
  // True from a redraw request until the next Draw. Any thread.
  bool NeedsRedraw() const {
    return needs_redraw_.load(std::memory_order_acquire);
  }
  // The number of redraw requests so far. Any thread.
  uint64_t GetRedrawRequestCount() const {
    return redraw_requests_.load(std::memory_order_acquire);
  }

  // What is on the page before anything is drawn.
  enum class PageFill {
    kWhite,  // the page is painted white, as the viewer shows it
    kNone,   // the context is left as it is (a raster page stays
             // transparent), for a page that is laid over another
  };

  // Draws the view onto `context` for `pipeline`:
  //  1. the page (the pipeline's GetPageSize from the top-left corner of the
  //     context) is painted white, unless `fill` is kNone;
  //  2. the markups of plane 0 (Markup::kPlaneUnder);
  //  3. the scene's content (Scene::DrawContent), when there is a scene;
  //  4. the other markups (plane 2).
  // Within a plane markups are drawn in holder order. Only markups of the
  // current page are drawn: on screen (pipeline not printing) the visible
  // ones, on paper those whose print condition is kPrinted, visible or
  // not. Each markup's content gets GetPrimitives with the pipeline,
  // `context` and the mode kestmu::kModePrint on paper,
  // kestmu::kModeHighlight for a selected markup on screen and
  // kestmu::kModeScreen otherwise; its primitives are then rendered
  // through `context`. Clears NeedsRedraw. Returns false, drawing nothing,
  // when `context` cannot draw (a measuring or finished context).
  bool Draw(const kgeom::Pipeline& pipeline, kestcontext::Context2D& context,
            PageFill fill = PageFill::kWhite);

  // Observers (registered through the kinds of view).
  //
  // The number of registered observers.
  size_t GetObserverCount() const { return observers_.size(); }
  bool IsObserverRegistered(const ViewObserver* observer) const;

  // Closing.
  //
  // Notifies OnViewClose, then lets every markup go (RemoveAllMarkups),
  // drops every observer and the redraw callback, and leaves the world.
  // Later markups and observers are refused. Idempotent.
  void Close();
  bool IsClosed() const { return closed_; }

 protected:
  // A view of the current world (if any) with no scene, on page 1, no
  // watermark, panning, picking everything.
  View();
  // Lets the markups go (they hear OnRemovedFromHolder) and drops the
  // observers, as Close does but without notifying OnViewClose.
  ~View() override;

  // Registers `observer` for every notification. With `first` true it is
  // notified before the observers registered with false (among either
  // group, in the order of registration). Returns false, changing nothing,
  // for null, an observer registered already, or a closed view.
  bool AddObserver(const kcore::SmartPtr<ViewObserver>& observer, bool first);
  // Unregisters `observer` and drops the view's reference to it. Returns
  // false when it was not registered.
  bool RemoveObserver(const kcore::SmartPtr<ViewObserver>& observer);

  // MarkupHolder: a markup's change asks for a redraw, as does a removal.
  void OnMarkupChanged(Markup& markup) override;
  void OnMarkupListChanged() override;

 private:
  struct ObserverEntry {
    kcore::SmartPtr<ViewObserver> observer;
    bool first = false;
  };

  // Calls `notification` on every observer registered now that is still
  // registered when its turn comes.
  void Notify(void (ViewObserver::*notification)());
  // Draws the markups of one side of the content.
  void DrawMarkups(bool under_content, const kgeom::Pipeline& pipeline,
                   kestcontext::Context2D& context);
  // True when `markup` is drawn for `pipeline`.
  bool IsDrawn(const Markup& markup, const kgeom::Pipeline& pipeline) const;
  // Lets markups and observers go; the shared part of Close and the
  // destructor.
  void LetEverythingGo();

  const kcore::SmartPtr<World> world_;
  kcore::SmartPtr<Scene> scene_;
  int page_ = 1;
  NavigationMode navigation_mode_ = kNavigatePan;
  PickFilter pick_filter_ = kPickAll;
  std::vector<ObserverEntry> observers_;
  RedrawCallback redraw_callback_;
  bool closed_ = false;

  mutable std::mutex mu_;
  kcore::Symbol watermark_url_;     // guarded by mu_
  bool watermark_enabled_ = false;  // guarded by mu_

  std::atomic<bool> needs_redraw_{false};
  std::atomic<uint64_t> redraw_requests_{0};
};

}  // namespace kestk

#endif  // KESTK_VIEW_H_
