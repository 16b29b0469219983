/*
 * Holds a watermark definition as one global settings object and one page per view type, and
 * routes reading, writing, model setup and load reporting to them. Every constructor runs
 * _InitVariables first, so the global object and all six pages exist before anything dereferences
 * them. Read and Write handle the global settings before the pages, because each page is read and
 * written with those settings (the version among them). Each page names this object, so a page
 * whose images have loaded can reach the markup through PageLoaded.
 */
#include "watermark/data/wm_data.h"

#include "kestk/markup.h"
#include "kestk/preferences.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_primitive.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {

const std::string& WMData::GetSectionName(EViewType type) {
  // The static_assert keeps the section table and the enum the same length. With that, each of the
  // six types has a name, built once on the first call.
  static_assert(definition::kNumViewSections == kNumViewTypes,
                "one section per view type");
  static const std::string kNames[kNumViewTypes] = {
      definition::kViewSections[0]->name, definition::kViewSections[1]->name,
      definition::kViewSections[2]->name, definition::kViewSections[3]->name,
      definition::kViewSections[4]->name, definition::kViewSections[5]->name};
  return kNames[type];
}

WMData::WMData(IniFile* ini,
               const kcore::SmartPtr<kestk::Preferences>& preferences) {
  _InitVariables();
  if (ini != nullptr) Read(*ini);
  global_->preferences = preferences;
}

// _InitVariables must run before the assignment, because operator= copies into the existing pages
// rather than creating them.
WMData::WMData(const WMData& other) : kcore::RefCounted() {
  _InitVariables();
  *this = other;
}

WMData::~WMData() {
  global_.reset();
  for (auto& page : pages_) page.reset();
}

WMData& WMData::operator=(const WMData& other) {
  if (this == &other) return *this;
  *global_ = *other.global_;
  // Each page is assigned in place, so it keeps naming this model. WMDataPage::operator= takes the
  // other page's model only when the page has none.
  for (int t = 0; t < kNumViewTypes; ++t) *pages_[t] = *other.pages_[t];
  return *this;
}

void WMData::_InitVariables() {
  global_ = std::make_unique<WMDataGlobal>();
  for (auto& page : pages_) {
    page = std::make_unique<WMDataPage>();
    page->SetWMData(this);
  }
  markup_ = nullptr;
}

WMDataGlobal& WMData::GetGlobal() { return *global_; }

WMDataPage& WMData::GetPage(EViewType type) { return *pages_[type]; }

bool WMData::GetNeedsSaved() { return global_->needs_saved; }

void WMData::SetNeedsSaved(bool needs_saved) {
  global_->needs_saved = needs_saved;
}

void WMData::SetMarkup(kestk::Markup* markup) { markup_ = markup; }

void WMData::Initialise(EViewType type) { pages_[type]->Initialise(*global_); }

bool WMData::IsFullyLoaded(EViewType type) {
  WMDataPage::iterator it;
  for (WMDataPrimitive* p =
           pages_[type]->GetFirstPrimitive(it, WMDataPage::eAnyPrimitive);
       p != nullptr;
       p = pages_[type]->GetNextPrimitive(it, WMDataPage::eAnyPrimitive)) {
    // The first loading primitive of any type decides the result, and an empty page counts as
    // loaded.
    if (p->IsLoading()) return false;
  }
  return true;
}

void WMData::PageLoaded(WMDataPage* /*page*/) {
  if (markup_ != nullptr) markup_->NotifyContentChanged();
}

bool WMData::Read(IniFile& ini) {
  if (!global_->Read(ini)) return false;
  for (int t = 0; t < kNumViewTypes; ++t) {
    // A failing page stops the read. Earlier pages keep what they read, and later pages stay as
    // they were.
    if (!pages_[t]->Read(ini, static_cast<EViewType>(t), *global_))
      return false;
  }
  // The pages have already read with the file's version, so the model can now be raised to the
  // current version, which the next Write states.
  global_->version = WMDataGlobal::kDefaultVersion;
  RequestDocumentProperties();
  return true;
}

bool WMData::Write(IniFile& ini) {
  ini.Reset();
  global_->Write(ini);
  for (int t = 0; t < kNumViewTypes; ++t) {
    if (!pages_[t]->Write(ini, static_cast<EViewType>(t), *global_, nullptr))
      return false;
  }
  return true;
}

void WMData::WriteWithTextReplacements(IniFile& ini, EViewType type,
                                       WMSetupInfo& setup) {
  ini.Reset();
  global_->Write(ini);
  // Only the page of `type` is written, and its result is not looked at.
  pages_[type]->Write(ini, type, *global_, &setup);
}

void WMData::Reset() {
  global_->Reset();
  for (auto& page : pages_) page->Reset();
}

bool WMData::SetupModels(WMSetupInfo& setup, EViewType type,
                         kestmu::ModelContainer& container) {
  return pages_[type]->SetupModels(setup, *global_, container);
}

}  // namespace watermark
