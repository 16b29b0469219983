/*
 * Markup holds an annotation's page, print condition, visibility, plane, content, selection and
 * parent link, and reports changes to the MarkupHolder that owns it through RequestRedraw. Setters
 * return early when the value is unchanged, so the holder hears only real changes. SetParentMarkup
 * keeps the parent chain free of cycles, and SetSelectedState walks that chain upward. The empty
 * On... methods are hooks for derived markups.
 */
#include "kestk/markup.h"

#include "kestk/class_type_ids.h"
#include "kestk/markup_holder.h"

namespace kestk {

const ClassType Markup::CLASS_TYPE(class_type_ids::kMarkup, &Object::CLASS_TYPE,
                                   "kestk::Markup");

Markup::Markup() = default;

Markup::~Markup() = default;

const ClassType& Markup::GetClassType() const { return CLASS_TYPE; }

void Markup::SetPageNum(int page) {
  if (page_ == page) return;
  page_ = page;
  RequestRedraw();
}

bool Markup::IsOnPage(int page) const {
  // kAllPages is a wildcard that puts the markup on every page; otherwise only an exact page match
  // counts.
  return page_ == kAllPages || page_ == page;
}

void Markup::SetPrintCondition(PrintCondition condition) {
  if (print_condition_ == condition) return;
  print_condition_ = condition;
  RequestRedraw();
}

void Markup::SetVisibility(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // The hook runs after visible_ is updated and before the holder is told, so an override sees the
  // new state.
  OnSetVisibility(visible);
  RequestRedraw();
}

void Markup::SetPlane(Plane plane) {
  if (plane_ == plane) return;
  plane_ = plane;
  RequestRedraw();
}

void Markup::SetContent(const kcore::SmartPtr<kestmu::MarkupData>& content,
                        bool redraw) {
  // Assigns even when the same content is passed; with redraw false the caller can notify later
  // through NotifyContentChanged.
  content_ = content;
  if (redraw) RequestRedraw();
}

void Markup::NotifyContentChanged() { RequestRedraw(); }

void Markup::RequestRedraw() {
  // A markup with no holder keeps the change without telling anyone.
  if (holder_ != nullptr) holder_->OnMarkupChanged(*this);
}

bool Markup::SetParentMarkup(const kcore::SmartPtr<Markup>& parent) {
  // Walks up from the proposed parent; meeting this markup means a cycle, such as making A the
  // parent of B while B is A's parent, so the link is refused. A null parent clears the link.
  for (const Markup* at = parent.Get(); at != nullptr; at = at->parent_.Get()) {
    if (at == this) return false;
  }
  parent_ = parent;
  return true;
}

void Markup::SetSelectedState(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  // Hold the chain: a hook may detach parents.
  const kcore::SmartPtr<Markup> keep(this);
  OnSetSelected(selected);
  // Each ancestor from the direct parent upward is told, reading parent_ again at each step.
  for (kcore::SmartPtr<Markup> at = parent_; at; at = at->parent_)
    at->OnChildSetSelected(selected);
}

void Markup::OnApplyPreferences(
    const kcore::SmartPtr<Preferences>& /*preferences*/) {}

bool Markup::IsEphemeral() const { return false; }

bool Markup::IgnorePickFilter() const { return false; }

void Markup::OnSetSelected(bool /*selected*/) {}

void Markup::OnChildSetSelected(bool /*selected*/) {}

void Markup::OnRemovedFromHolder() {}

void Markup::OnSetVisibility(bool /*visible*/) {}

}  // namespace kestk
