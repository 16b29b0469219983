#ifndef KESTK_DOCUMENT_VIEW_OBSERVER_H_
#define KESTK_DOCUMENT_VIEW_OBSERVER_H_

#include "kestk/view_observer.h"

namespace kestk {

// An observer of a document view (DocumentView::RegisterObserver). It hears
// the notifications of every view (ViewObserver).
class DocumentViewObserver : public ViewObserver {
 public:
  DocumentViewObserver();

  // "DocumentViewObserver".
  kcore::Symbol GetObjectClass() const override;

 protected:
  ~DocumentViewObserver() override;
};

}  // namespace kestk

#endif  // KESTK_DOCUMENT_VIEW_OBSERVER_H_
