/*
 * Connects watermark data to the viewer's markup system. WMMarkup reads the two show-when
 * preferences and holds the data, a model container and a WMMarkupData content that points back at
 * it. At each draw, the content has the data set up the container's models for the page matching
 * the view's scene, using a MySetupInfo built on the draw's pipeline and context. The
 * data-to-markup and content-to-markup back-references are cleared when the markup lets go.
 * Definitions can also be written out with texts replaced, through a MySetupInfo that has no
 * pipeline or context.
 */
#include "watermark/display/wm_markup.h"

#include <cstdio>

#include "kcore/file_system.h"
#include "kcore/file_writer.h"
#include "kestk/class_type_ids.h"
#include "kestk/document_scene.h"
#include "kestk/drawing_scene.h"
#include "kestk/image_scene.h"
#include "kestk/preferences.h"
#include "kestk/scene.h"
#include "kestk/shape_scene.h"
#include "kestk/view.h"
#include "kestk/world.h"
#include "kestmu/model_container.h"
#include "kestmu/primitives.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/display/my_setup_info.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {
namespace {

const kcore::Symbol& PrintingKey() {
  static const kcore::Symbol kKey("General/Watermarks/show_when_printing");
  return kKey;
}

const kcore::Symbol& ViewingKey() {
  static const kcore::Symbol kKey("General/Watermarks/show_when_viewing");
  return kKey;
}

kestk::Markup::PrintCondition PrintConditionFor(bool printing) {
  return printing ? kestk::Markup::kPrinted : kestk::Markup::kNotPrinted;
}

}  // namespace

// WMMarkupData

WMMarkupData::WMMarkupData(WMMarkup* markup) : markup_(markup) {}

WMMarkupData::~WMMarkupData() = default;

void WMMarkupData::GetPrimitives(kestmu::Primitives& primitives,
                                 const kgeom::Pipeline& pipeline,
                                 kestcontext::Context2D* context, int mode) {
  if (markup_ != nullptr && markup_->data_ && markup_->container_ &&
      markup_->view_) {
    kcore::SmartPtr<kestk::Scene> scene;
    markup_->view_->GetScene(scene);
    if (scene) {
      // The setup info borrows the pipeline and context only for this call, which meets its rule
      // that they outlive it.
      MySetupInfo setup(&pipeline, context, markup_->view_);
      markup_->data_->SetupModels(setup, markup_->_GetWMDataViewType(),
                                  *markup_->container_);
    }
  }
  // A highlighted watermark is drawn as it is on screen.
  kestmu::MarkupData::GetPrimitives(
      primitives, pipeline, context,
      mode == kestmu::kModeHighlight ? kestmu::kModeScreen : mode);
}

// WMMarkup

WMMarkup::WMMarkup(kcore::SmartPtr<WMData>& data,
                   kcore::SmartPtr<kestk::View>& view)
    : view_(view) {
  SetPageNum(-2);  // every page
  // Both flags start as true, so without preferences the watermark is shown and printed. The same
  // values reach SetWMData.
  bool show_when_printing = true;
  bool show_when_viewing = true;
  const kcore::SmartPtr<kestk::World> world = kestk::World::GetWorld();
  const kcore::SmartPtr<kestk::Preferences> preferences =
      world ? world->GetPreferences() : kcore::SmartPtr<kestk::Preferences>();
  if (preferences) {
    // The return values are ignored here, whereas OnApplyPreferences applies only keys that report
    // a value.
    preferences->GetBool(PrintingKey(), show_when_printing);
    SetPrintCondition(PrintConditionFor(show_when_printing));
    preferences->GetBool(ViewingKey(), show_when_viewing);
    SetVisibility(show_when_viewing);
  }
  SetWMData(data, show_when_viewing, show_when_printing);
  // This runs after SetWMData so that it reads the new data's print_first flag: the plane goes
  // under the page content when the flag is set, and over it otherwise.
  const bool print_first = data_ && data_->GetGlobal().print_first;
  SetPlane(print_first ? kestk::Markup::kPlaneUnder
                       : kestk::Markup::kPlaneOver);
}

WMMarkup::~WMMarkup() {
  container_.Reset();
  view_.Reset();
  ReleaseData();
}

void WMMarkup::ReleaseData() {
  if (content_ != nullptr) {
    content_->DetachMarkup();
    content_ = nullptr;
  }
  // The data's markup pointer is cleared only if it still points here, so data since bound to
  // another markup keeps that link.
  if (data_ && data_->GetMarkup() == this) data_->SetMarkup(nullptr);
  data_.Reset();
}

void WMMarkup::SetWMData(kcore::SmartPtr<WMData>& data, bool viewing,
                         bool printing) {
  viewing_ = viewing;
  printing_ = printing;
  if (data_ != data) {
    if (data_ && data_->GetMarkup() == this) data_->SetMarkup(nullptr);
    data_ = data;
  }
  // A fresh container each time means models set up for the previous data are not drawn with the
  // new data.
  container_ = new kestmu::ModelContainer();
  if (data_) {
    data_->SetMarkup(this);
    data_->Initialise(_GetWMDataViewType());
  }
  kcore::SmartPtr<WMMarkupData> content(new WMMarkupData(this));
  content->SetClipToPage(1);
  content->SetModelBase(container_.Get());
  // The old content is detached before being replaced, so any holder that keeps it no longer
  // reaches this markup.
  if (content_ != nullptr) content_->DetachMarkup();
  content_ = content.Get();
  SetContent(kcore::SmartPtr<kestmu::MarkupData>(content), false);
}

bool WMMarkup::SetupModels(WMSetupInfo& setup, WMData::EViewType type,
                           kestmu::ModelContainer& container) {
  if (data_) data_->SetupModels(setup, type, container);
  return true;
}

bool WMMarkup::HasPrimitivesFor(WMData::EViewType type) const {
  return data_ &&
         data_->GetPage(type).GetNumPrimitives(WMDataPage::eAnyPrimitive) > 0;
}

bool WMMarkup::IsWMFullyLoaded(WMData::EViewType type) {
  return data_ && data_->IsFullyLoaded(type);
}

void WMMarkup::OnApplyPreferences(
    const kcore::SmartPtr<kestk::Preferences>& preferences) {
  if (preferences) {
    bool value = false;
    // Only keys that are present are applied, and each one updates both the base's print condition
    // or visibility and the matching flag.
    if (preferences->GetBool(PrintingKey(), value)) {
      SetPrintCondition(PrintConditionFor(value));
      printing_ = value;
    }
    if (preferences->GetBool(ViewingKey(), value)) {
      SetVisibility(value);
      viewing_ = value;
    }
  }
  NotifyContentChanged();
}

bool WMMarkup::IsViewing() { return viewing_; }

bool WMMarkup::IsPrinting() { return printing_; }

void WMMarkup::DataLoaded() { NotifyContentChanged(); }

WMData::EViewType WMMarkup::_GetWMDataViewType() {
  kcore::SmartPtr<kestk::Scene> scene;
  if (view_) view_->GetScene(scene);
  if (!scene)
    return WMData::eViewDrawing;  // no scene: the page of plain drawings
  // The first matching class wins, and a scene matching none is treated as a drawing.
  if (scene->IsATypeOf(kestk::ShapeScene::CLASS_TYPE))
    return WMData::eViewModel;
  if (scene->IsATypeOf(kestk::DrawingScene::CLASS_TYPE))
    return WMData::eViewDrawing;
  if (scene->IsATypeOf(kestk::DrawingScene::COMPARE_CLASS_TYPE))
    return WMData::eViewDrawing;
  if (scene->IsATypeOf(kestk::ImageScene::CLASS_TYPE))
    return WMData::eViewImage;
  if (scene->IsATypeOf(kestk::ImageScene::COMPARE_CLASS_TYPE))
    return WMData::eViewImage;
  if (scene->IsATypeOf(kestk::DocumentScene::CLASS_TYPE))
    return WMData::eViewDocument;
  if (scene->IsATypeOfId(kestk::class_type_ids::kEcadBoardScene))
    return WMData::eViewEcad;
  if (scene->IsATypeOfId(kestk::class_type_ids::kEcadSchematicScene))
    return WMData::eViewEcad;
  return WMData::eViewDrawing;
}

void WMMarkup::GenerateIniFileWithTextReplacement(IniFile& file,
                                                  WMData::EViewType type,
                                                  bool store_image_paths) {
  file.Reset();
  if (!data_) return;
  file.SetStoreImagesPaths(store_image_paths);
  // With no pipeline or context, page size, resolution and text extents come back as zero, while
  // text replacement still uses the view's scene.
  MySetupInfo setup(nullptr, nullptr, view_);
  data_->WriteWithTextReplacements(file, type, setup);
}

std::string WMMarkup::GenerateWMFileWithTextReplacements(
    WMData::EViewType type) {
  if (!data_) return std::string();
  IniFile ini;
  MySetupInfo setup(nullptr, nullptr, view_);
  data_->WriteWithTextReplacements(ini, type, setup);
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "zel_wm", "ini");
  // An empty path means no temporary file was created.
  if (path.empty()) return path;
  kcore::SmartPtr<kcore::FileWriter> writer = kcore::FileWriter::Construct();
  if (!writer->Open(path, 0, 8192, true)) {
    std::remove(path.c_str());  // the empty file is of no use to anybody
    return std::string();
  }
  ini.Write(*writer);
  if (!writer->Close()) {
    // A short write is no definition: report that no file was written.
    std::remove(path.c_str());
    return std::string();
  }
  return path;
}

}  // namespace watermark
