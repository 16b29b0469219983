#ifndef WATERMARK_DATA_WM_DATA_H_
#define WATERMARK_DATA_WM_DATA_H_

#include <memory>
#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kestk/preferences.h"
#include "watermark/export.h"

namespace kestk {
class Markup;
}  // namespace kestk
namespace kestmu {
class ModelContainer;
}  // namespace kestmu

namespace watermark {

class IniFile;
class WMDataGlobal;
class WMDataPage;
class WMSetupInfo;

// A watermark definition in memory: the global settings and one page of
// primitives per view type. Shared, through kcore::SmartPtr, between the
// view actor that loaded it and the markup that shows it.
//
// Threads: used only on the viewer thread; nothing here is locked.
class WM_EXPORT WMData : public kcore::RefCounted {
 public:
  // The view types; each has one page and one section of the file.
  enum EViewType {
    eViewDrawing = 0,
    eViewModel = 1,
    eViewImage = 2,
    eViewDocument = 3,
    eViewMarkup = 4,
    eViewEcad = 5,
  };
  static constexpr int kNumViewTypes = 6;

  // The section name of `type` ("drawing", "model", "image", "document",
  // "markup", "ecad"). `type` must be one of the six.
  static const std::string& GetSectionName(EViewType type);

  // Default settings and six empty pages; when `ini` is not null, reads it
  // (the result is not looked at). Then keeps `preferences` in the global
  // settings.
  WMData(IniFile* ini, const kcore::SmartPtr<kestk::Preferences>& preferences);
  // A copy of `other`'s settings and primitives, its pages naming this
  // model and their primitives naming their pages; the markup is not
  // copied.
  WMData(const WMData& other);
  ~WMData() override;

  // Assigns the global settings (which marks this model as needing to be
  // saved) and each page from the page of the same type. The pages keep
  // naming this model, and the copied primitives their pages, so the
  // result can be shown. Self-assignment changes nothing.
  WMData& operator=(const WMData& other);

  WMDataGlobal& GetGlobal();
  // `type` must be one of the six.
  WMDataPage& GetPage(EViewType type);

  bool GetNeedsSaved();
  void SetNeedsSaved(bool needs_saved);

  // The markup that shows this model, a WMMarkup (not owned; the markup
  // sets and clears it). The data sees it only as the viewer's markup:
  // pages report to it, through NotifyContentChanged, when their images
  // have loaded.
  void SetMarkup(kestk::Markup* markup);
  kestk::Markup* GetMarkup() const { return markup_; }

  // Prepares the page of `type`: its image primitives start loading.
  void Initialise(EViewType type);
  // False while a primitive of the page of `type` is loading.
  bool IsFullyLoaded(EViewType type);
  // Tells the markup, if there is one, that a page has loaded: it redraws
  // (WMMarkup::DataLoaded does the same).
  void PageLoaded(WMDataPage* page);

  // Reads the global settings and the six pages (the primitives see the
  // file's version, 1 when it states none; the model is version 2
  // afterwards), then asks the viewer to load the properties of the viewed
  // document for property references. Returns false only when a page fails.
  bool Read(IniFile& ini);
  // Empties `ini` and writes the global settings and the six pages.
  bool Write(IniFile& ini);
  // Empties `ini` and writes the global settings and the one page of
  // `type` with its texts replaced through `setup`. For the document page
  // it may wait for image fetches (WMDataImagePrimitive::Write); only their
  // completions run meanwhile, so this object needs no extra holder.
  void WriteWithTextReplacements(IniFile& ini, EViewType type,
                                 WMSetupInfo& setup);
  // Default settings (the preferences stay) and empty pages.
  void Reset();

  // Sets up the models of the page of `type` in `container`.
  bool SetupModels(WMSetupInfo& setup, EViewType type,
                   kestmu::ModelContainer& container);

 protected:
  // Default global settings and six empty pages naming this model.
  void _InitVariables();

 private:
  // Asks the viewer to load the property groups of the viewed document, so
  // that property references can read them once they have arrived.
  void RequestDocumentProperties();

  std::unique_ptr<WMDataPage> pages_[kNumViewTypes];
  std::unique_ptr<WMDataGlobal> global_;
  kestk::Markup* markup_ = nullptr;  // cleared by the markup when it lets go
};

}  // namespace watermark

#endif  // WATERMARK_DATA_WM_DATA_H_
