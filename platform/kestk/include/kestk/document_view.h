#ifndef KESTK_DOCUMENT_VIEW_H_
#define KESTK_DOCUMENT_VIEW_H_

#include "kcore/smart_ptr.h"
#include "kestk/document_view_observer.h"
#include "kestk/view.h"

namespace kestk {

// A view of a document, a DocumentScene (class type id 25).
// Component factories know it as "documentview". Viewer thread only.
class DocumentView : public View {
 public:
  static const ClassType CLASS_TYPE;

  // A view of the current world; see View.
  DocumentView();

  const ClassType& GetClassType() const override;
  // "documentview".
  const char* GetComponentViewType() const override;

  // Registers `observer` for this view's notifications, after the
  // observers registered before. Returns false, changing nothing, for null,
  // an observer registered already, or a closed view.
  bool RegisterObserver(const kcore::SmartPtr<DocumentViewObserver>& observer);
  // Unregisters `observer` and drops the view's reference to it. Returns
  // false when it was not registered here.
  bool UnregisterObserver(
      const kcore::SmartPtr<DocumentViewObserver>& observer);

 protected:
  ~DocumentView() override;
};

}  // namespace kestk

#endif  // KESTK_DOCUMENT_VIEW_H_
