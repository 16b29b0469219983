#ifndef KESTK_VIEW_OBSERVER_H_
#define KESTK_VIEW_OBSERVER_H_

#include "dom/managed_object.h"
#include "kcore/symbol.h"

namespace kestk {

// What a view tells the parties that watch it. An observer is registered
// with a view of its kind (ShapeView::RegisterObserver and the others) and
// hears every notification below until it is unregistered or the view
// lets its observers go (View::Close, or the view's destruction). The view
// holds a counted reference to each registered observer.
//
// Notifications run on the viewer thread, outside any lock of the view; a
// handler may register or unregister observers (itself included) and
// change the view. An observer unregistered during a round of
// notifications hears nothing more of it. Each notification does nothing
// by default. Their order in the class's table is fixed: the first three
// are the ones components override.
class ViewObserver : public dom::ManagedObject {
 public:
  ViewObserver();

  // How the user moves around the view changed (View::SetNavigationMode).
  virtual void OnNavigationSettingsChange();
  // The view's watermark URL or its enabled flag was set
  // (View::SetWatermarkURL); ask View::GetWatermarkURL for them.
  virtual void OnWatermarkChange();
  // Which objects can be picked in the view changed (View::SetPickFilter).
  virtual void OnSetPickFilter();
  // The view shows another scene (View::SetScene).
  virtual void OnSceneChange();
  // The view is closing (View::Close): it is about to let its markups and
  // observers go.
  virtual void OnViewClose();

  // "ViewObserver".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~ViewObserver() override;
};

}  // namespace kestk

#endif  // KESTK_VIEW_OBSERVER_H_
