#ifndef KESTK_MARKUP_HOLDER_H_
#define KESTK_MARKUP_HOLDER_H_

#include <vector>

#include "kcore/smart_ptr.h"

namespace kestk {

class Markup;

// An ordered list of markups that draws them (a view). The holder keeps a
// counted reference to each markup in it and is the markup's uncounted
// back-reference (Markup::GetHolder), which it clears when it lets the
// markup go. A markup is in one holder at a time.
//
// Markups are kept in the order they were added, which is the order they
// are drawn in within a plane. Viewer thread only.
class MarkupHolder {
 public:
  MarkupHolder(const MarkupHolder&) = delete;
  MarkupHolder& operator=(const MarkupHolder&) = delete;

  // Appends `markup` and takes a reference to it. A markup already in this
  // holder stays where it is; one in another holder is first removed from
  // there (it hears OnRemovedFromHolder). Null is ignored.
  virtual void AddMarkup(const kcore::SmartPtr<Markup>& markup);

  // Takes `markup` out: a selected markup is deselected first (it hears
  // OnSetSelected(false)), its back-reference is cleared, it hears
  // OnRemovedFromHolder, and the holder's reference is dropped last, which
  // destroys a markup that nobody else holds. Returns false, changing
  // nothing, when the markup is not in this holder.
  bool RemoveMarkup(const kcore::SmartPtr<Markup>& markup);

  // Removes every markup as RemoveMarkup does, first to last. Markups added
  // meanwhile (by a hook) are removed too.
  void RemoveAllMarkups();

  // The markups in drawing order.
  const std::vector<kcore::SmartPtr<Markup>>& GetMarkups() const {
    return markups_;
  }
  size_t GetMarkupCount() const { return markups_.size(); }
  bool HasMarkup(const Markup* markup) const;

 protected:
  MarkupHolder();
  // Lets every markup go as RemoveAllMarkups does. A subclass that must
  // be alive while its markups hear of it removes them in its own
  // destructor.
  virtual ~MarkupHolder();

  // Called when a markup in this holder asks for a redraw
  // (Markup::NotifyContentChanged or a change of how it is drawn). Does
  // nothing by default.
  virtual void OnMarkupChanged(Markup& markup);
  // Called after a markup was added or removed. Does nothing by default.
  virtual void OnMarkupListChanged();

 private:
  friend class Markup;

  std::vector<kcore::SmartPtr<Markup>> markups_;
};

}  // namespace kestk

#endif  // KESTK_MARKUP_HOLDER_H_
