#include "watermark/data/wm_data_primitive.h"

#include "watermark/inifile/ini_file.h"

namespace watermark {

using namespace definition;  // the names this file reads and writes

const std::string* WMDataPrimitive::UnitTypeNames() {
  static const auto kNames = NameStrings(kUnitTypeNames);
  return kNames.data();
}

const std::string* WMDataPrimitive::XBaseTypeNames() {
  static const auto kNames = NameStrings(kXBaseTypeNames);
  return kNames.data();
}

const std::string* WMDataPrimitive::YBaseTypeNames() {
  static const auto kNames = NameStrings(kYBaseTypeNames);
  return kNames.data();
}

WMDataPrimitive::~WMDataPrimitive() = default;

WMDataPrimitive& WMDataPrimitive::operator=(const WMDataPrimitive& other) {
  page_ = other.page_;
  return *this;
}

void WMDataPrimitive::Initialise(WMDataGlobal& /*global*/) {}

bool WMDataPrimitive::IsLoading() { return false; }

void WMDataPrimitive::SetPage(WMDataPage* page) { page_ = page; }

void WMDataPrimitive::ReadAnchoring(IniFile& ini, const std::string& section,
                                    const AnchorKeys& keys, int index,
                                    kgeom::DPoint2D& base) {
  unit_type_ = static_cast<EUnitType>(
      ini.GetValueAsEnum(section, IndexedKey(keys.unit_type, index), unit_type_,
                         UnitTypeNames(), kNumUnitTypes));
  x_base_type_ = static_cast<EXBaseType>(
      ini.GetValueAsEnum(section, IndexedKey(keys.x_base_type, index),
                         x_base_type_, XBaseTypeNames(), kNumXBaseTypes));
  y_base_type_ = static_cast<EYBaseType>(
      ini.GetValueAsEnum(section, IndexedKey(keys.y_base_type, index),
                         y_base_type_, YBaseTypeNames(), kNumYBaseTypes));
  base = ini.GetValueAsPoint(section, IndexedKey(keys.base_xy, index), base);
}

void WMDataPrimitive::WriteAnchoring(IniFile& ini, const std::string& section,
                                     const AnchorKeys& keys, int index,
                                     const kgeom::DPoint2D& base) const {
  ini.SetValueAsEnum(section, IndexedKey(keys.unit_type, index), unit_type_,
                     UnitTypeNames(), kNumUnitTypes);
  ini.SetValueAsEnum(section, IndexedKey(keys.x_base_type, index), x_base_type_,
                     XBaseTypeNames(), kNumXBaseTypes);
  ini.SetValueAsEnum(section, IndexedKey(keys.y_base_type, index), y_base_type_,
                     YBaseTypeNames(), kNumYBaseTypes);
  ini.SetValueAsPoint(section, IndexedKey(keys.base_xy, index), base);
}

void WMDataPrimitive::CopyAnchoring(const WMDataPrimitive& other) {
  unit_type_ = other.unit_type_;
  x_base_type_ = other.x_base_type_;
  y_base_type_ = other.y_base_type_;
}

void WMDataPrimitive::ResetAnchoring() {
  unit_type_ = static_cast<EUnitType>(kDefaultUnitType);
  x_base_type_ = static_cast<EXBaseType>(kDefaultXBaseType);
  y_base_type_ = static_cast<EYBaseType>(kDefaultYBaseType);
}

}  // namespace watermark
