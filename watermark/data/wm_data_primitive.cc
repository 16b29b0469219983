/*
 * Holds what every primitive kind shares: the file names of unit and anchor values, taken from the
 * definition key tables, and the defaults that kinds may override.
 */
#include "watermark/data/wm_data_primitive.h"

#include "watermark/data/definition_keys.h"

namespace watermark {

const std::string* WMDataPrimitive::UnitTypeNames() {
  return definition::kUnitTypes.strings();
}

const std::string* WMDataPrimitive::XBaseTypeNames() {
  return definition::kXBaseTypes.strings();
}

const std::string* WMDataPrimitive::YBaseTypeNames() {
  return definition::kYBaseTypes.strings();
}

WMDataPrimitive::~WMDataPrimitive() = default;

WMDataPrimitive& WMDataPrimitive::operator=(const WMDataPrimitive& other) {
  page_ = other.page_;
  return *this;
}

void WMDataPrimitive::Initialise(WMDataGlobal& /*global*/) {}

// A kind that keeps this default never holds up the page's report that all loads have ended.
bool WMDataPrimitive::IsLoading() { return false; }

void WMDataPrimitive::SetPage(WMDataPage* page) { page_ = page; }

}  // namespace watermark
