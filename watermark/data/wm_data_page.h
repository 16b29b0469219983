#ifndef WATERMARK_DATA_WM_DATA_PAGE_H_
#define WATERMARK_DATA_WM_DATA_PAGE_H_

#include <cstddef>
#include <deque>

#include "watermark/data/wm_data.h"
#include "watermark/export.h"

namespace kestmu {
class ModelContainer;
}  // namespace kestmu

namespace watermark {

class IniFile;
class WMDataGlobal;
class WMDataPrimitive;
class WMSetupInfo;

// The primitives of one view type, in the order in which they are read,
// shown and written. The page owns its primitives.
//
// File keys, in the section of the view type: "numtext" and "numimage",
// whose sum bounds the primitive indexes looked at; each primitive's own
// keys end with its index ("text3", "image3"). Text and image primitives
// share one index range, renumbered from 1 on every write.
class WM_EXPORT WMDataPage {
 public:
  enum EPrimitiveType {
    eTextPrimitive = 0,
    eImagePrimitive = 1,
    eAnyPrimitive = 2,  // matches both, in iteration and counting
  };
  using iterator = std::deque<WMDataPrimitive*>::iterator;
  using const_iterator = std::deque<WMDataPrimitive*>::const_iterator;

  WMDataPage();
  // A page with copies of `other`'s primitives, naming `other`'s root.
  WMDataPage(const WMDataPage& other);
  ~WMDataPage();

  // Replaces this page's primitives by copies of `other`'s, in order, each
  // naming this page. A page that belongs to a root keeps it; a page of no
  // root takes `other`'s. Self-assignment changes nothing.
  WMDataPage& operator=(const WMDataPage& other);

  // Replaces the primitives by those of the section of `type`: for each
  // index from 1 to "numtext" + "numimage", a text primitive when "text"
  // + index is not empty, then an image primitive when "image" + index is
  // not empty. Takes time in proportion to the keys the section holds, not
  // to the counts. Returns false when a primitive's Read fails; those read
  // before it stay.
  bool Read(IniFile& ini, WMData::EViewType type, WMDataGlobal& global);
  // Writes the counts and each primitive under its place in the page (1,
  // 2, ...), replacing text variables through `setup` when it is given.
  bool Write(IniFile& ini, WMData::EViewType type, WMDataGlobal& global,
             WMSetupInfo* setup);
  // Destroys every primitive.
  void Reset();
  // Initialises each primitive, front to back (images start loading).
  void Initialise(WMDataGlobal& global);
  // Leaves `container` holding exactly one model per primitive drawn, in
  // order: keeps the leading models that fit their primitives, replaces
  // the rest, and sets every model up. True when every setup succeeded.
  // The primitives drawn are the first ones within the loader's limits of
  // one draw (kestloader::LoaderOptions::max_draw_marks and
  // max_draw_text_bytes; the defaults without a loader): all of any real
  // page. The first draw that leaves some out traces a warning.
  bool SetupModels(WMSetupInfo& setup, WMDataGlobal& global,
                   kestmu::ModelContainer& container);

  // Appends `primitive`, which the page then owns. The caller sets the
  // primitive's page.
  void AddPrimitive(WMDataPrimitive* primitive);
  // Removes and deletes `primitive` when it is in this page; otherwise
  // does nothing.
  void DestroyPrimitive(WMDataPrimitive* primitive);
  // Moves `primitive` to the front or the back; traces a warning and
  // changes nothing when it is not in this page.
  void MoveToFront(WMDataPrimitive* primitive);
  void MoveToBack(WMDataPrimitive* primitive);

  // The first primitive of `type` from the front (or from `it` on, for
  // GetNext), with `it` left just after it; null at the end.
  WMDataPrimitive* GetFirstPrimitive(iterator& it, EPrimitiveType type);
  WMDataPrimitive* GetNextPrimitive(iterator& it, EPrimitiveType type);
  const WMDataPrimitive* GetFirstPrimitive(const_iterator& it,
                                           EPrimitiveType type) const;
  const WMDataPrimitive* GetNextPrimitive(const_iterator& it,
                                          EPrimitiveType type) const;
  // The number of primitives of `type`.
  size_t GetNumPrimitives(EPrimitiveType type) const;

  // The root that holds this page (not owned).
  void SetWMData(WMData* data);
  WMData* GetWMData() const { return root_; }

 protected:
  friend class WMDataImagePrimitive;  // reports the end of its load

  void _InitVariables();
  iterator _FindPrimative(WMDataPrimitive* primitive);
  // Whether the section of `view` holds a non-empty "text" or "image"
  // (by `type`) + index key.
  bool _IsPrimIndexInFile(EPrimitiveType type, IniFile& ini,
                          WMData::EViewType view, int index);
  // Called when a primitive's load has ended: when no primitive is loading
  // any more, tells the root's markup. A page of no root, or a root of no
  // markup, tells nobody.
  void _PrimitiveLoadComplete();

 private:
  void DestroyAll();
  // The number of leading primitives that one draw lays out and draws.
  size_t DrawnPrimitives();

  std::deque<WMDataPrimitive*> primitives_;  // owned
  WMData* root_ = nullptr;                   // set by the root
  bool told_drawn_ = false;                  // the draw's limits were traced
};

}  // namespace watermark

#endif  // WATERMARK_DATA_WM_DATA_PAGE_H_
