#include "watermark/data/wm_data_global.h"

#include "kestk/preferences.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {

using namespace definition;  // the names this file reads and writes

const char WMDataGlobal::kDefaultDateFormat[] = WM_DEFAULT_DATE_FORMAT;
const char WMDataGlobal::kDefaultTimeFormat[] = WM_DEFAULT_TIME_FORMAT;

WMDataGlobal::WMDataGlobal()
    : date_format(kDefaultDateFormat), time_format(kDefaultTimeFormat) {}

WMDataGlobal::WMDataGlobal(const WMDataGlobal& other) : WMDataGlobal() {
  *this = other;
}

WMDataGlobal::~WMDataGlobal() = default;

WMDataGlobal& WMDataGlobal::operator=(const WMDataGlobal& other) {
  if (this == &other) return *this;
  version = other.version;
  resolution = other.resolution;
  top_margin = other.top_margin;
  bottom_margin = other.bottom_margin;
  left_margin = other.left_margin;
  right_margin = other.right_margin;
  date_format = other.date_format;
  time_format = other.time_format;
  print_first = other.print_first;
  preferences = other.preferences;
  needs_saved = true;
  return *this;
}

void WMDataGlobal::Reset() {
  version = kDefaultVersion;
  resolution = kDefaultResolution;
  top_margin = bottom_margin = left_margin = right_margin = kDefaultMargin;
  date_format = kDefaultDateFormat;
  time_format = kDefaultTimeFormat;
  print_first = kDefaultPrintFirst;
  needs_saved = false;
}

bool WMDataGlobal::Read(IniFile& ini) {
  Reset();
  // A file that states no version is a version-1 file.
  version = ini.GetValueAsInt(kVersionSection, kVersionKey, kUnstatedVersion);
  resolution =
      ini.GetValueAsInt(kResolutionSection, kResolutionKey, resolution);
  top_margin = ini.GetValueAsInt(kMarginSection, kTopMarginKey, top_margin);
  bottom_margin =
      ini.GetValueAsInt(kMarginSection, kBottomMarginKey, bottom_margin);
  left_margin = ini.GetValueAsInt(kMarginSection, kLeftMarginKey, left_margin);
  right_margin =
      ini.GetValueAsInt(kMarginSection, kRightMarginKey, right_margin);
  date_format =
      ini.GetValueAsString(kFormatSection, kDateFormatKey, date_format);
  time_format =
      ini.GetValueAsString(kFormatSection, kTimeFormatKey, time_format);
  print_first = ini.GetValueAsBool(kStyleSection, kPrintFirstKey, print_first);
  return true;
}

bool WMDataGlobal::Write(IniFile& ini) {
  ini.SetValueAsInt(kVersionSection, kVersionKey, version);
  ini.SetValueAsInt(kResolutionSection, kResolutionKey, resolution);
  ini.SetValueAsInt(kMarginSection, kTopMarginKey, top_margin);
  ini.SetValueAsInt(kMarginSection, kBottomMarginKey, bottom_margin);
  ini.SetValueAsInt(kMarginSection, kLeftMarginKey, left_margin);
  ini.SetValueAsInt(kMarginSection, kRightMarginKey, right_margin);
  ini.SetValueAsString(kFormatSection, kDateFormatKey, date_format);
  ini.SetValueAsString(kFormatSection, kTimeFormatKey, time_format);
  ini.SetValueAsBool(kStyleSection, kPrintFirstKey, print_first);
  needs_saved = false;
  return true;
}

kgeom::DBox2D WMDataGlobal::GetAbsMargins(float scale) const {
  // Each product in single precision, then widened.
  const float left = static_cast<float>(left_margin) * scale;
  const float top = static_cast<float>(top_margin) * scale;
  const float right = static_cast<float>(right_margin) * scale;
  const float bottom = static_cast<float>(bottom_margin) * scale;
  return kgeom::DBox2D(left, top, right, bottom);
}

}  // namespace watermark
