#ifndef WATERMARK_DISPLAY_WM_MARKUP_H_
#define WATERMARK_DISPLAY_WM_MARKUP_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "kestk/markup.h"
#include "kestmu/markup_data.h"
#include "watermark/data/wm_data.h"
#include "watermark/export.h"

namespace kestk {
class Preferences;
class View;
}  // namespace kestk
namespace kestmu {
class ModelContainer;
}  // namespace kestmu

namespace watermark {

class IniFile;
class WMMarkup;
class WMSetupInfo;

// The content of a watermark markup: the container of the shown page's
// models, set up afresh for every draw and print.
class WMMarkupData : public kestmu::MarkupData {
 public:
  // "markup" owns this content (through its kestk::Markup base) and clears
  // the back-reference when it lets go of it.
  explicit WMMarkupData(WMMarkup* markup);

  // Sets the models of the shown page up for this draw (when the markup
  // has data, a container and a scene), then hands the container's models
  // to the base as drawing primitives; mode 1 is handed on as 8.
  void GetPrimitives(kestmu::Primitives& primitives,
                     const kgeom::Pipeline& pipeline,
                     kestcontext::Context2D* context, int mode) override;

  // Cuts the link to the markup: a content that outlives its markup draws
  // what its container holds and sets nothing up.
  void DetachMarkup() { markup_ = nullptr; }

 protected:
  ~WMMarkupData() override;

 private:
  WMMarkup* markup_;  // cleared by the markup
};

// A watermark shown in a viewer view: the markup that holds one page of a
// definition (the page of the view's kind of scene), shown on screen and in
// print as the user's two watermark preferences say.
//
// Threads: the viewer thread only.
class WM_EXPORT WMMarkup : public kestk::Markup {
 public:
  // Binds `data` to `view` (which must stay alive while the markup is in
  // its holder): reads the watermark preferences, initialises the page of
  // the view's scene (its images start loading) and puts the plane under or
  // over the page's content as the definition asks.
  WMMarkup(kcore::SmartPtr<WMData>& data, kcore::SmartPtr<kestk::View>& view);

  // Shows `data` with a fresh container of models; the previous data lets
  // go of this markup.
  void SetWMData(kcore::SmartPtr<WMData>& data, bool viewing, bool printing);

  // WMData::SetupModels on the held data; true whatever it returns.
  bool SetupModels(WMSetupInfo& setup, WMData::EViewType type,
                   kestmu::ModelContainer& container);
  // Whether the page of `type` holds a primitive. Needs data.
  bool HasPrimitivesFor(WMData::EViewType type) const;
  // False without data, else whether the page of `type` has loaded.
  bool IsWMFullyLoaded(WMData::EViewType type);
  // Whether the markup is shown on screen / printed, as the preferences
  // last said.
  bool IsViewing();
  bool IsPrinting();

  // The definition of the page of `type`, with its texts replaced, in
  // `file` (emptied first). With `store_image_paths`, image references of
  // the document view are kept and their local files recorded in the
  // file's images-path map. Leaves `file` empty without data.
  //
  // For the document view the call waits until each http(s) image has been
  // fetched (bounded by the loader's timeouts). During that wait the viewer
  // thread runs only those fetches' completions: a watermark change, a
  // redraw or a preference change queued meanwhile runs after the call has
  // returned. So the caller may reach the markup through its view actor
  // without a reference of its own.
  void GenerateIniFileWithTextReplacement(IniFile& file, WMData::EViewType type,
                                          bool store_image_paths);
  // The same written to a new temporary file ("zel_wm*.ini" in the
  // viewer's temporary folder); returns its path, or empty when no file was
  // written. The caller owns the file. Waits as the call above does.
  std::string GenerateWMFileWithTextReplacements(WMData::EViewType type);

  // Reads the two watermark preferences that are present, and asks for a
  // redraw in every case.
  void OnApplyPreferences(
      const kcore::SmartPtr<kestk::Preferences>& preferences) override;

  const kcore::SmartPtr<WMData>& GetWMData() const { return data_; }

 protected:
  friend class WMMarkupData;

  ~WMMarkup() override;

  // A page has loaded its images: redraw. (The data reaches this markup
  // only as a kestk::Markup and asks for the redraw itself.)
  void DataLoaded();
  // The page this markup shows, from the class of the view's scene.
  WMData::EViewType _GetWMDataViewType();

 private:
  // Lets go of the data and the content, clearing their back-references.
  void ReleaseData();

  kcore::SmartPtr<WMData> data_;
  kcore::SmartPtr<kestk::View> view_;
  kcore::SmartPtr<kestmu::ModelContainer> container_;
  bool viewing_ = false;
  bool printing_ = false;
  WMMarkupData* content_ = nullptr;  // held by the kestk::Markup base
};

}  // namespace watermark

#endif  // WATERMARK_DISPLAY_WM_MARKUP_H_
