#include "watermark/data/wm_data_text_primitive.h"

#include <cstdio>
#include <string>

#include "kcore/text_encoding.h"
#include "kplat/kest_tracer.h"
#include "watermark/data/ascii.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_setup_info.h"
#include "watermark/inifile/ini_file.h"
#include "watermark/inifile/value_scan.h"

namespace watermark {
namespace {

const char kDefaultText[] = "Label";
const char kDefaultFont[] = "Arial";
const kgeom::Color kDefaultColor = kgeom::Color::FromBytes(128, 128, 128, 255);

// "%d,%d" of a legacy position. A coordinate that the scan does not reach
// keeps its value.
void ScanLegacyPosition(const std::string& text, kgeom::DPoint2D& position) {
  int n[2];
  const int got = ScanInts(text.c_str(), n, 2);
  if (got >= 1) position.x = n[0];
  if (got >= 2) position.y = n[1];
}

}  // namespace

const std::string* WMDataTextPrimitive::JustificationNames() {
  static const std::string kNames[3] = {"left", "center", "right"};
  return kNames;
}

const std::string* WMDataTextPrimitive::FillTypeNames() {
  static const std::string kNames[9] = {"none",      "bdiagonal", "cross",
                                        "diagcross", "fdiagonal", "horizontal",
                                        "vertical",  "opaque",    "hollow"};
  return kNames;
}

WMDataTextPrimitive::WMDataTextPrimitive() { Reset(); }

WMDataTextPrimitive::WMDataTextPrimitive(const WMDataTextPrimitive& other)
    : WMDataPrimitive(other) {
  Reset();
  *this = other;
}

WMDataTextPrimitive::~WMDataTextPrimitive() = default;

void WMDataTextPrimitive::Reset() {
  unit_type_ = eUnitDpiPixel;
  x_base_type_ = eXBaseLeft;
  y_base_type_ = eYBaseTop;
  position_ = kgeom::DPoint2D(0, 0);
  justification_ = eJustifyLeft;
  diagonal_ = false;
  angle_ = 45;
  text_ = kDefaultText;
  color_ = kDefaultColor;
  size_ = 10;
  fill_type_ = eFillNone;
  bold_ = italic_ = underline_ = strikeout_ = false;
  font_ = kDefaultFont;
}

WMDataPrimitive& WMDataTextPrimitive::operator=(const WMDataPrimitive& other) {
  if (&other == this) return *this;
  if (other.GetType() != WMDataPage::eTextPrimitive) {
    kplat::KestTracer("watermark", "WMData")(
        kplat::kTraceWarning,
        "WMDataTextPrimitive::operator=: trying to make this = image "
        "primitive\n");
    return *this;
  }
  const auto& o = static_cast<const WMDataTextPrimitive&>(other);
  unit_type_ = o.unit_type_;
  x_base_type_ = o.x_base_type_;
  y_base_type_ = o.y_base_type_;
  position_ = o.position_;
  justification_ = o.justification_;
  diagonal_ = o.diagonal_;
  angle_ = o.angle_;
  text_ = o.text_;
  color_ = o.color_;
  fill_type_ = o.fill_type_;
  bold_ = o.bold_;
  italic_ = o.italic_;
  underline_ = o.underline_;
  strikeout_ = o.strikeout_;
  font_ = o.font_;
  size_ = o.size_;
  return *this;
}

WMDataTextPrimitive& WMDataTextPrimitive::operator=(
    const WMDataTextPrimitive& other) {
  WMDataTextPrimitive::operator=(static_cast<const WMDataPrimitive&>(other));
  return *this;
}

WMDataPrimitive* WMDataTextPrimitive::Copy() {
  auto* copy = new WMDataTextPrimitive();
  *copy = *this;
  return copy;
}

WMDataPage::EPrimitiveType WMDataTextPrimitive::GetType() const {
  return WMDataPage::eTextPrimitive;
}

bool WMDataTextPrimitive::Read(IniFile& ini, WMData::EViewType type,
                               WMDataGlobal& global, int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", index);
  const std::string n(number);
  const std::string& s = WMData::GetSectionName(type);
  const kcore::EncodingConverter converter;

  unit_type_ = static_cast<EUnitType>(ini.GetValueAsEnum(
      s, "textunittype" + n, unit_type_, UnitTypeNames(), 3));
  x_base_type_ = static_cast<EXBaseType>(ini.GetValueAsEnum(
      s, "textxbasetype" + n, x_base_type_, XBaseTypeNames(), 3));
  y_base_type_ = static_cast<EYBaseType>(ini.GetValueAsEnum(
      s, "textybasetype" + n, y_base_type_, YBaseTypeNames(), 3));
  position_ = ini.GetValueAsPoint(s, "textbasexy" + n, position_);
  justification_ = static_cast<EJustification>(ini.GetValueAsEnum(
      s, "justification" + n, justification_, JustificationNames(), 3));
  diagonal_ = ini.GetValueAsBool(s, "diagonal" + n, diagonal_);
  angle_ = ini.GetValueAsInt(s, "angle" + n, angle_);
  color_ = ini.GetValueAsColor(s, "color" + n, color_);
  text_ = ini.GetValueAsString(s, "text" + n, text_);
  converter.Convert(text_, text_, "?");

  if (global.version == 1) {
    const std::string pos = ini.GetValueAsString(s, "pos" + n, "");
    if (!pos.empty()) {
      if (EqualsIgnoringAsciiCase(pos, "center")) {
        x_base_type_ = eXBaseCenter;
        y_base_type_ = eYBaseCenter;
        justification_ = eJustifyCenter;
        position_ = kgeom::DPoint2D(0, 0);
      } else {
        x_base_type_ = eXBaseLeft;
        y_base_type_ = eYBaseTop;
        justification_ = eJustifyLeft;
        unit_type_ = eUnitDpiPixel;
        // What the scan does not fill stays 0.
        position_ = kgeom::DPoint2D(0, 0);
        ScanLegacyPosition(pos, position_);
      }
    }
    if (ini.GetValueAsInt(s, "escapement" + n, 0) != 0) diagonal_ = true;
  }

  font_ = ini.GetValueAsString(s, "font" + n, font_);
  size_ = ini.GetValueAsInt(s, "size" + n, 10);
  bold_ = ini.GetValueAsBool(s, "bold" + n, false);
  italic_ = ini.GetValueAsBool(s, "italic" + n, italic_);
  underline_ = ini.GetValueAsBool(s, "underline" + n, underline_);
  strikeout_ = ini.GetValueAsBool(s, "strikeout" + n, strikeout_);
  fill_type_ = static_cast<EFillType>(
      ini.GetValueAsEnum(s, "filltype" + n, eFillNone, FillTypeNames(), 9));
  return true;
}

bool WMDataTextPrimitive::Write(IniFile& ini, WMData::EViewType type,
                                WMDataGlobal& global, int index,
                                WMSetupInfo* setup) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", index);
  const std::string n(number);
  const std::string& s = WMData::GetSectionName(type);

  ini.SetValueAsEnum(s, "textunittype" + n, unit_type_, UnitTypeNames(), 3);
  ini.SetValueAsEnum(s, "textxbasetype" + n, x_base_type_, XBaseTypeNames(), 3);
  ini.SetValueAsEnum(s, "textybasetype" + n, y_base_type_, YBaseTypeNames(), 3);
  ini.SetValueAsPoint(s, "textbasexy" + n, position_);
  ini.SetValueAsEnum(s, "justification" + n, justification_,
                     JustificationNames(), 3);
  ini.SetValueAsBool(s, "diagonal" + n, diagonal_);
  ini.SetValueAsInt(s, "angle" + n, angle_);
  ini.SetValueAsColor(s, "color" + n, color_);
  ini.SetValueAsString(
      s, "text" + n,
      setup != nullptr
          ? setup->ReplaceText(text_, global.time_format, global.date_format)
          : text_);
  ini.SetValueAsString(s, "font" + n, font_);
  ini.SetValueAsInt(s, "size" + n, size_);
  ini.SetValueAsBool(s, "bold" + n, bold_);
  ini.SetValueAsBool(s, "italic" + n, italic_);
  ini.SetValueAsBool(s, "underline" + n, underline_);
  ini.SetValueAsBool(s, "strikeout" + n, strikeout_);
  ini.SetValueAsEnum(s, "filltype" + n, fill_type_, FillTypeNames(), 9);
  return true;
}

}  // namespace watermark
