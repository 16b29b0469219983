#ifndef KESTK_MARKUP_H_
#define KESTK_MARKUP_H_

#include "kcore/memory_pool.h"
#include "kcore/smart_ptr.h"
#include "kestk/object.h"
#include "kestmu/markup_data.h"

namespace kestk {

class MarkupHolder;
class Preferences;

// Something drawn over (or under) what a view shows: a note, a dimension, a
// watermark. A markup lives in one markup holder at a time (a view) and
// draws its content, a kestmu::MarkupData, whenever the view draws
// (View::Draw):
//
// - page number: the page of the view it belongs to, counted from 1;
//   kAllPages (-2) for every page. A markup still kUnassignedPage (-1, the
//   default) when it is added to a view takes the view's current page.
// - print condition: kPrinted (2, the default) is drawn on paper,
//   kNotPrinted (1) is not. Any other value is not printed either.
// - visibility: a hidden markup is not drawn on screen; it still prints when
//   its print condition says so. Visible by default.
// - plane: kPlaneUnder (0) is drawn on the page before the scene's content,
//   so the content covers it; kPlaneOver (2, the default) after it. Any
//   other value counts as kPlaneOver.
// - selection: a selected markup is drawn with highlight frames on screen.
//   The view selects (View::SelectMarkup); a markup may belong to a parent
//   markup, which hears of its children's selection.
//
// Markups are reference counted (a view holds each of its markups) and
// pooled. Viewer thread only.
class Markup : public Object, public kcore::MemoryPoolAllocated {
 public:
  static const ClassType CLASS_TYPE;

  enum PrintCondition : int {
    kNotPrinted = 1,
    kPrinted = 2,
  };
  enum Plane : int {
    kPlaneUnder = 0,
    kPlaneOver = 2,
  };
  static constexpr int kAllPages = -2;
  static constexpr int kUnassignedPage = -1;

  const ClassType& GetClassType() const override;

  // The page the markup belongs to (see above).
  void SetPageNum(int page);
  int GetPageNum() const { return page_; }
  // True when the markup is drawn on `page`: it belongs to every page or to
  // that one.
  bool IsOnPage(int page) const;

  // Whether the markup is printed. A change asks the holder for a redraw.
  void SetPrintCondition(PrintCondition condition);
  PrintCondition GetPrintCondition() const { return print_condition_; }
  bool IsPrinted() const { return print_condition_ == kPrinted; }

  // Shows or hides the markup on screen. A change runs OnSetVisibility with
  // the new value and asks the holder for a redraw; setting the value it
  // has does nothing.
  void SetVisibility(bool visible);
  bool GetVisibility() const { return visible_; }

  // Where the markup is drawn relative to the scene's content. A change asks
  // the holder for a redraw.
  void SetPlane(Plane plane);
  Plane GetPlane() const { return plane_; }
  // True when the markup is drawn under the scene's content (plane 0).
  bool IsUnderContent() const { return plane_ == kPlaneUnder; }

  // Replaces what the markup draws; the markup keeps a counted reference to
  // `content` (null draws nothing) and releases the previous one. With
  // `redraw` true it then asks the holder for a redraw, as
  // NotifyContentChanged does; false leaves that to the caller (the first
  // content of a markup not yet in a holder, say).
  void SetContent(const kcore::SmartPtr<kestmu::MarkupData>& content,
                  bool redraw);
  const kcore::SmartPtr<kestmu::MarkupData>& GetContent() const {
    return content_;
  }

  // Tells the holder that what the content draws has changed, so that the
  // view draws again (View::RequestRedraw). Does nothing while the markup
  // is in no holder.
  void NotifyContentChanged();

  // The holder the markup is in, or null. Uncounted: the holder sets it
  // when it takes the markup and clears it when it lets the markup go.
  MarkupHolder* GetHolder() const { return holder_; }

  // Set by the view (View::SelectMarkup).
  bool IsSelected() const { return selected_; }

  // The markup this one belongs to, or null. The child holds a counted
  // reference to its parent; the parent does not know its children.
  // Null detaches it. Returns false, changing nothing, when that would
  // make a cycle: `parent` is this markup or has it among its ancestors.
  bool SetParentMarkup(const kcore::SmartPtr<Markup>& parent);
  const kcore::SmartPtr<Markup>& GetParentMarkup() const { return parent_; }

  // Hooks, in this order in the class's table; the defaults do nothing or
  // answer false.
  //
  // The platform's user applied `preferences` (View::ApplyPreferences,
  // World::ApplyPreferences). `preferences` may be null.
  virtual void OnApplyPreferences(
      const kcore::SmartPtr<Preferences>& preferences);
  // True for a markup the viewer makes for the moment rather than one the
  // user made: it is drawn like the others but is never picked or
  // selected.
  virtual bool IsEphemeral() const;
  // True for a markup that can be picked whatever the view's pick filter
  // says (View::SetPickFilter).
  virtual bool IgnorePickFilter() const;
  // The view selected (true) or deselected (false) this markup; runs after
  // IsSelected has changed.
  virtual void OnSetSelected(bool selected);
  // A markup whose parent (or a parent's parent) is this one was selected
  // or deselected.
  virtual void OnChildSetSelected(bool selected);
  // The holder let this markup go; GetHolder is already null. Runs also when
  // the holder itself goes away.
  virtual void OnRemovedFromHolder();
  // The visibility changed to `visible`.
  virtual void OnSetVisibility(bool visible);

 protected:
  // A markup of no page yet, printed, visible, over the content, with no
  // content and in no holder.
  Markup();
  ~Markup() override;

 private:
  friend class MarkupHolder;
  friend class View;

  // Asks the holder for a redraw, when there is one.
  void RequestRedraw();
  // Sets the selection flag; on a change runs OnSetSelected on this markup
  // and OnChildSetSelected on its parents, nearest first.
  void SetSelectedState(bool selected);

  int page_ = kUnassignedPage;
  PrintCondition print_condition_ = kPrinted;
  bool visible_ = true;
  Plane plane_ = kPlaneOver;
  bool selected_ = false;
  kcore::SmartPtr<kestmu::MarkupData> content_;
  kcore::SmartPtr<Markup> parent_;
  MarkupHolder* holder_ = nullptr;  // set and cleared by the holder
};

}  // namespace kestk

#endif  // KESTK_MARKUP_H_
