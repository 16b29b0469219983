/*
 * MarkupHolder keeps strong references to its markups and sets each markup's holder_ back-pointer,
 * which HasMarkup and the membership checks rely on. Adding first takes a markup out of any other
 * holder. Removal deselects the markup, clears the back-pointer and runs its OnRemovedFromHolder
 * hook before the holder's OnMarkupListChanged. The destructor empties the list in the same way.
 */
#include "kestk/markup_holder.h"

#include <algorithm>
#include <utility>

#include "kestk/markup.h"

namespace kestk {

MarkupHolder::MarkupHolder() = default;

MarkupHolder::~MarkupHolder() { RemoveAllMarkups(); }

bool MarkupHolder::HasMarkup(const Markup* markup) const {
  return markup != nullptr && markup->holder_ == this;
}

void MarkupHolder::AddMarkup(const kcore::SmartPtr<Markup>& markup) {
  if (!markup || markup->holder_ == this) return;
  // Leaving the old holder goes through its RemoveMarkup, so that holder's list and hooks stay
  // consistent.
  if (markup->holder_ != nullptr) markup->holder_->RemoveMarkup(markup);
  // A hook of the removal may have put it somewhere again.
  if (markup->holder_ != nullptr) return;
  markups_.push_back(markup);
  markup->holder_ = this;
  OnMarkupListChanged();
}

bool MarkupHolder::RemoveMarkup(const kcore::SmartPtr<Markup>& markup) {
  if (!markup || markup->holder_ != this) return false;
  const auto it = std::find(markups_.begin(), markups_.end(), markup);
  if (it == markups_.end()) return false;  // being let go by RemoveAllMarkups
  // The holder's reference lives here until the hooks have run.
  kcore::SmartPtr<Markup> held = std::move(*it);
  markups_.erase(it);
  // Deselecting happens while holder_ is still set. SetSelectedState does nothing if the markup is
  // already unselected.
  held->SetSelectedState(false);
  held->holder_ = nullptr;
  held->OnRemovedFromHolder();
  OnMarkupListChanged();
  return true;
}

void MarkupHolder::RemoveAllMarkups() {
  // Hooks may add markups back, so this loops until the list stays empty. Each pass swaps the list
  // out first, so RemoveMarkup calls made from hooks do not find the markup and return false.
  while (!markups_.empty()) {
    std::vector<kcore::SmartPtr<Markup>> taken;
    taken.swap(markups_);
    for (const kcore::SmartPtr<Markup>& markup : taken) {
      markup->SetSelectedState(false);
      markup->holder_ = nullptr;
      markup->OnRemovedFromHolder();
    }
    OnMarkupListChanged();
  }
}

void MarkupHolder::OnMarkupChanged(Markup& /*markup*/) {}

void MarkupHolder::OnMarkupListChanged() {}

}  // namespace kestk
