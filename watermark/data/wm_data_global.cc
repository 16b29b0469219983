#include "watermark/data/wm_data_global.h"

#include "kestk/preferences.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {
namespace {

const std::string kVersion = "version";
const std::string kResolution = "resolution";
const std::string kMargin = "margin";
const std::string kFormat = "format";
const std::string kStyle = "style";

}  // namespace

const char WMDataGlobal::kDefaultDateFormat[] = "%B %d, %Y";
const char WMDataGlobal::kDefaultTimeFormat[] = "%I:%M%p";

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
  top_margin = bottom_margin = left_margin = right_margin = 0;
  date_format = kDefaultDateFormat;
  time_format = kDefaultTimeFormat;
  print_first = false;
  needs_saved = false;
}

bool WMDataGlobal::Read(IniFile& ini) {
  Reset();
  // A file that states no version is a version-1 file.
  version = ini.GetValueAsInt(kVersion, "number", 1);
  resolution = ini.GetValueAsInt(kResolution, "dpi", resolution);
  top_margin = ini.GetValueAsInt(kMargin, "top", top_margin);
  bottom_margin = ini.GetValueAsInt(kMargin, "bottom", bottom_margin);
  left_margin = ini.GetValueAsInt(kMargin, "left", left_margin);
  right_margin = ini.GetValueAsInt(kMargin, "right", right_margin);
  date_format = ini.GetValueAsString(kFormat, "date", date_format);
  time_format = ini.GetValueAsString(kFormat, "time", time_format);
  print_first = ini.GetValueAsBool(kStyle, "wmprintfirst", print_first);
  return true;
}

bool WMDataGlobal::Write(IniFile& ini) {
  ini.SetValueAsInt(kVersion, "number", version);
  ini.SetValueAsInt(kResolution, "dpi", resolution);
  ini.SetValueAsInt(kMargin, "top", top_margin);
  ini.SetValueAsInt(kMargin, "bottom", bottom_margin);
  ini.SetValueAsInt(kMargin, "left", left_margin);
  ini.SetValueAsInt(kMargin, "right", right_margin);
  ini.SetValueAsString(kFormat, "date", date_format);
  ini.SetValueAsString(kFormat, "time", time_format);
  ini.SetValueAsBool(kStyle, "wmprintfirst", print_first);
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
