#include "watermark/data/wm_data_text_primitive.h"

#include <string>

#include "kcore/text_encoding.h"
#include "watermark/data/ascii.h"
#include "watermark/data/definition_names.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_setup_info.h"
#include "watermark/inifile/ini_file.h"
#include "watermark/inifile/value_scan.h"

namespace watermark {

using namespace definition;  // the names this file reads and writes

namespace {

const kgeom::Color kDefaultOpaqueColor = kgeom::Color::FromBytes(
    kDefaultColor[0], kDefaultColor[1], kDefaultColor[2], 255);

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
  static const auto kNames = NameStrings(kJustificationNames);
  return kNames.data();
}

const std::string* WMDataTextPrimitive::FillTypeNames() {
  static const auto kNames = NameStrings(kFillTypeNames);
  return kNames.data();
}

WMDataTextPrimitive::WMDataTextPrimitive() { Reset(); }

WMDataTextPrimitive::WMDataTextPrimitive(const WMDataTextPrimitive& other)
    : WMDataPrimitive(other) {
  Reset();
  *this = other;
}

WMDataTextPrimitive::~WMDataTextPrimitive() = default;

void WMDataTextPrimitive::Reset() {
  ResetAnchoring();
  position_ = kgeom::DPoint2D(kDefaultBaseXY[0], kDefaultBaseXY[1]);
  justification_ = static_cast<EJustification>(kDefaultJustification);
  diagonal_ = kDefaultDiagonal;
  angle_ = kDefaultAngle;
  text_ = kDefaultText;
  color_ = kDefaultOpaqueColor;
  size_ = kDefaultFontSize;
  fill_type_ = static_cast<EFillType>(kDefaultFillType);
  bold_ = italic_ = underline_ = strikeout_ = kDefaultFontStyle;
  font_ = kDefaultFont;
}

WMDataPrimitive& WMDataTextPrimitive::operator=(const WMDataPrimitive& other) {
  if (const auto* o = AssignableFrom<WMDataTextPrimitive>(
          other,
          "WMDataTextPrimitive::operator=: trying to make this = image "
          "primitive\n")) {
    CopyAnchoring(*o);
    Settings(*this) = Settings(*o);
  }
  return *this;
}

WMDataTextPrimitive& WMDataTextPrimitive::operator=(
    const WMDataTextPrimitive& other) {
  WMDataTextPrimitive::operator=(static_cast<const WMDataPrimitive&>(other));
  return *this;
}

WMDataPrimitive* WMDataTextPrimitive::Copy() { return CopyOf(*this); }

WMDataPage::EPrimitiveType WMDataTextPrimitive::GetType() const {
  return WMDataPage::eTextPrimitive;
}

bool WMDataTextPrimitive::Read(IniFile& ini, WMData::EViewType type,
                               WMDataGlobal& global, int index) {
  const std::string& s = WMData::GetSectionName(type);
  const auto key = [index](const char* name) {
    return IndexedKey(name, index);
  };
  const kcore::EncodingConverter converter;

  ReadAnchoring(ini, s, kTextAnchorKeys, index, position_);
  justification_ = static_cast<EJustification>(
      ini.GetValueAsEnum(s, key(kJustificationKey), justification_,
                         JustificationNames(), kNumJustifications));
  diagonal_ = ini.GetValueAsBool(s, key(kDiagonalKey), diagonal_);
  angle_ = ini.GetValueAsInt(s, key(kAngleKey), angle_);
  color_ = ini.GetValueAsColor(s, key(kColorKey), color_);
  text_ = ini.GetValueAsString(s, key(kTextKey), text_);
  converter.Convert(text_, text_, "?");

  if (global.version == 1) {
    const std::string pos =
        ini.GetValueAsString(s, key(kLegacyPositionKey), "");
    if (!pos.empty()) {
      if (EqualsIgnoringAsciiCase(pos, kLegacyCenter)) {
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
    if (ini.GetValueAsInt(s, key(kLegacyEscapementKey),
                          kDefaultLegacyEscapement) != 0)
      diagonal_ = true;
  }

  font_ = ini.GetValueAsString(s, key(kFontKey), font_);
  size_ = ini.GetValueAsInt(s, key(kSizeKey), kDefaultFontSize);
  bold_ = ini.GetValueAsBool(s, key(kBoldKey), kDefaultFontStyle);
  italic_ = ini.GetValueAsBool(s, key(kItalicKey), italic_);
  underline_ = ini.GetValueAsBool(s, key(kUnderlineKey), underline_);
  strikeout_ = ini.GetValueAsBool(s, key(kStrikeoutKey), strikeout_);
  fill_type_ = static_cast<EFillType>(ini.GetValueAsEnum(
      s, key(kFillTypeKey), kDefaultFillType, FillTypeNames(), kNumFillTypes));
  return true;
}

bool WMDataTextPrimitive::Write(IniFile& ini, WMData::EViewType type,
                                WMDataGlobal& global, int index,
                                WMSetupInfo* setup) {
  const std::string& s = WMData::GetSectionName(type);
  const auto key = [index](const char* name) {
    return IndexedKey(name, index);
  };

  WriteAnchoring(ini, s, kTextAnchorKeys, index, position_);
  ini.SetValueAsEnum(s, key(kJustificationKey), justification_,
                     JustificationNames(), kNumJustifications);
  ini.SetValueAsBool(s, key(kDiagonalKey), diagonal_);
  ini.SetValueAsInt(s, key(kAngleKey), angle_);
  ini.SetValueAsColor(s, key(kColorKey), color_);
  ini.SetValueAsString(
      s, key(kTextKey),
      setup != nullptr
          ? setup->ReplaceText(text_, global.time_format, global.date_format)
          : text_);
  ini.SetValueAsString(s, key(kFontKey), font_);
  ini.SetValueAsInt(s, key(kSizeKey), size_);
  ini.SetValueAsBool(s, key(kBoldKey), bold_);
  ini.SetValueAsBool(s, key(kItalicKey), italic_);
  ini.SetValueAsBool(s, key(kUnderlineKey), underline_);
  ini.SetValueAsBool(s, key(kStrikeoutKey), strikeout_);
  ini.SetValueAsEnum(s, key(kFillTypeKey), fill_type_, FillTypeNames(),
                     kNumFillTypes);
  return true;
}

}  // namespace watermark
