#include "watermark/data/wm_data_primitive.h"

namespace watermark {

const std::string* WMDataPrimitive::UnitTypeNames() {
  static const std::string kNames[3] = {"percent", "abspixel", "dpipixel"};
  return kNames;
}

const std::string* WMDataPrimitive::XBaseTypeNames() {
  static const std::string kNames[3] = {"left", "center", "right"};
  return kNames;
}

const std::string* WMDataPrimitive::YBaseTypeNames() {
  static const std::string kNames[3] = {"top", "center", "bottom"};
  return kNames;
}

WMDataPrimitive::~WMDataPrimitive() = default;

WMDataPrimitive& WMDataPrimitive::operator=(const WMDataPrimitive& other) {
  page_ = other.page_;
  return *this;
}

void WMDataPrimitive::Initialise(WMDataGlobal& /*global*/) {}

bool WMDataPrimitive::IsLoading() { return false; }

void WMDataPrimitive::SetPage(WMDataPage* page) { page_ = page; }

}  // namespace watermark
