#include "watermark/data/wm_data_page.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "kplat/kest_tracer.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_primitive.h"
#include "watermark/data/wm_data_text_primitive.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {
namespace {

const kplat::KestTracer& Tracer() {
  static const kplat::KestTracer kTracer("watermark", "WMData");
  return kTracer;
}

bool Matches(const WMDataPrimitive* p, WMDataPage::EPrimitiveType type) {
  return type == WMDataPage::eAnyPrimitive || p->GetType() == type;
}

// The index of a primitive key: `prefix` followed by a positive decimal
// number written as "%d" writes it (no sign, no leading zero), within the
// int range. 0 when `key` is not such a key.
int KeyIndex(const std::string& key, const std::string& prefix) {
  if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0)
    return 0;
  int64_t n = 0;
  for (size_t i = prefix.size(); i < key.size(); ++i) {
    const char c = key[i];
    if (c < '0' || c > '9') return 0;
    if (i == prefix.size() && c == '0') return 0;
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return 0;
  }
  return static_cast<int>(n);
}

// A count of the page (numtext, numimage) as the page reads it.
int ReadCount(IniFile& ini, const std::string& section,
              const definition::Key& key) {
  return ini.GetValueAsInt(section, key.name, key.initial.n[0]);
}

}  // namespace

WMDataPage::WMDataPage() { _InitVariables(); }

WMDataPage::WMDataPage(const WMDataPage& other) {
  _InitVariables();
  *this = other;
}

WMDataPage::~WMDataPage() { DestroyAll(); }

WMDataPage& WMDataPage::operator=(const WMDataPage& other) {
  if (this == &other) return *this;
  // A page inside a model stays in it; a page of no model takes the
  // other's, so that it can report its loads.
  if (root_ == nullptr) root_ = other.root_;
  DestroyAll();
  for (WMDataPrimitive* p : other.primitives_) {
    WMDataPrimitive* copy = p->Copy();
    copy->SetPage(this);
    primitives_.push_back(copy);
  }
  return *this;
}

void WMDataPage::_InitVariables() { root_ = nullptr; }

void WMDataPage::DestroyAll() {
  while (!primitives_.empty()) {
    WMDataPrimitive* p = primitives_.front();
    primitives_.pop_front();
    delete p;
  }
}

void WMDataPage::Reset() { DestroyAll(); }

bool WMDataPage::_IsPrimIndexInFile(EPrimitiveType type, IniFile& ini,
                                    WMData::EViewType view, int index) {
  if (type != eTextPrimitive && type != eImagePrimitive) return false;
  const definition::Key& key = definition::PrimitiveKeyOf(
      type == eTextPrimitive ? definition::KeyPlace::kText
                             : definition::KeyPlace::kImage);
  return !ini.GetValueAsString(WMData::GetSectionName(view),
                               definition::KeyName(key, index), "")
              .empty();
}

bool WMDataPage::Read(IniFile& ini, WMData::EViewType type,
                      WMDataGlobal& global) {
  DestroyAll();
  const std::string& section = WMData::GetSectionName(type);
  // The counts bound the indexes looked at; their sum may exceed the int
  // range.
  const int64_t total = int64_t{ReadCount(ini, section, definition::kNumText)} +
                        int64_t{ReadCount(ini, section, definition::kNumImage)};
  if (total < 1) return true;

  // Only indexes that some key names can hold a primitive, so the indexes
  // are gathered from the section's keys rather than probed one by one up
  // to the total: the same result, in time bounded by the keys.
  std::set<int> indexes;
  ini.ForEachKey(section,
                 [&](const std::string& key, const std::string& /*value*/) {
                   int n = KeyIndex(key, definition::kText.name);
                   if (n == 0) n = KeyIndex(key, definition::kImage.name);
                   if (n > 0 && n <= total) indexes.insert(n);
                 });

  for (const int index : indexes) {
    if (_IsPrimIndexInFile(eTextPrimitive, ini, type, index)) {
      auto* text = new WMDataTextPrimitive();
      text->SetPage(this);
      if (!text->Read(ini, type, global, index)) {
        delete text;
        return false;
      }
      primitives_.push_back(text);
    }
    if (_IsPrimIndexInFile(eImagePrimitive, ini, type, index)) {
      auto* image = new WMDataImagePrimitive();
      image->SetPage(this);
      if (!image->Read(ini, type, global, index)) {
        delete image;
        return false;
      }
      primitives_.push_back(image);
    }
  }
  return true;
}

bool WMDataPage::Write(IniFile& ini, WMData::EViewType type,
                       WMDataGlobal& global, WMSetupInfo* setup) {
  const std::string& section = WMData::GetSectionName(type);
  const auto clamp = [](size_t n) {
    return static_cast<int>(std::min<size_t>(n, INT32_MAX));
  };
  ini.SetValueAsInt(section, definition::kNumText.name,
                    clamp(GetNumPrimitives(eTextPrimitive)));
  ini.SetValueAsInt(section, definition::kNumImage.name,
                    clamp(GetNumPrimitives(eImagePrimitive)));
  int n = 0;
  for (WMDataPrimitive* p : primitives_) {
    if (!p->Write(ini, type, global, ++n, setup)) return false;
  }
  return true;
}

void WMDataPage::Initialise(WMDataGlobal& global) {
  // A primitive's Initialise may complete at once and report to the page;
  // the page's sequence is not changed by that.
  for (size_t i = 0; i < primitives_.size(); ++i)
    primitives_[i]->Initialise(global);
}

void WMDataPage::AddPrimitive(WMDataPrimitive* primitive) {
  if (primitive != nullptr) primitives_.push_back(primitive);
}

WMDataPage::iterator WMDataPage::_FindPrimative(WMDataPrimitive* primitive) {
  return std::find(primitives_.begin(), primitives_.end(), primitive);
}

void WMDataPage::DestroyPrimitive(WMDataPrimitive* primitive) {
  const iterator it = _FindPrimative(primitive);
  if (it == primitives_.end()) return;
  primitives_.erase(it);
  delete primitive;
}

void WMDataPage::MoveToFront(WMDataPrimitive* primitive) {
  const iterator it = _FindPrimative(primitive);
  if (it == primitives_.end()) {
    Tracer()(kplat::kTraceWarning,
             "WMDataPage::MoveToFront: unable to find prim in list\n");
    return;
  }
  primitives_.erase(it);
  primitives_.push_front(primitive);
}

void WMDataPage::MoveToBack(WMDataPrimitive* primitive) {
  const iterator it = _FindPrimative(primitive);
  if (it == primitives_.end()) {
    Tracer()(kplat::kTraceWarning,
             "WMDataPage::MoveToBack: unable to find prim in list\n");
    return;
  }
  primitives_.erase(it);
  primitives_.push_back(primitive);
}

WMDataPrimitive* WMDataPage::GetFirstPrimitive(iterator& it,
                                               EPrimitiveType type) {
  it = primitives_.begin();
  return GetNextPrimitive(it, type);
}

WMDataPrimitive* WMDataPage::GetNextPrimitive(iterator& it,
                                              EPrimitiveType type) {
  while (it != primitives_.end()) {
    WMDataPrimitive* p = *it++;
    if (Matches(p, type)) return p;
  }
  return nullptr;
}

const WMDataPrimitive* WMDataPage::GetFirstPrimitive(
    const_iterator& it, EPrimitiveType type) const {
  it = primitives_.begin();
  return GetNextPrimitive(it, type);
}

const WMDataPrimitive* WMDataPage::GetNextPrimitive(const_iterator& it,
                                                    EPrimitiveType type) const {
  while (it != primitives_.end()) {
    const WMDataPrimitive* p = *it++;
    if (Matches(p, type)) return p;
  }
  return nullptr;
}

size_t WMDataPage::GetNumPrimitives(EPrimitiveType type) const {
  if (type == eAnyPrimitive) return primitives_.size();
  return static_cast<size_t>(std::count_if(
      primitives_.begin(), primitives_.end(),
      [type](const WMDataPrimitive* p) { return Matches(p, type); }));
}

void WMDataPage::SetWMData(WMData* data) { root_ = data; }

void WMDataPage::_PrimitiveLoadComplete() {
  for (WMDataPrimitive* p : primitives_) {
    if (p->IsLoading()) return;
  }
  if (root_ != nullptr) root_->PageLoaded(this);
}

}  // namespace watermark
