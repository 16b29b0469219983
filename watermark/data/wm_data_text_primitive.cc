/*
 * Implements the text primitive through one list of its keyed fields, which keyfields walks to
 * reset, copy, read and write them. A field added to VisitKeyFields therefore takes part in all
 * four. Read converts the text after the keys are read, and Write may fill in variables for the
 * text key only in the file.
 */
#include "watermark/data/wm_data_text_primitive.h"

#include <string>

#include "kcore/text_encoding.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/key_fields.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_setup_info.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {

namespace def = definition;

// Unit type and anchors are base members but are listed here, so the text key rows set, read and
// write them as well.
template <class Visit>
void WMDataTextPrimitive::VisitKeyFields(Visit&& visit) {
  visit(def::kText, &WMDataTextPrimitive::text_);
  visit(def::kTextUnitType, &WMDataTextPrimitive::unit_type_);
  visit(def::kTextXBaseType, &WMDataTextPrimitive::x_base_type_);
  visit(def::kTextYBaseType, &WMDataTextPrimitive::y_base_type_);
  visit(def::kTextBaseXY, &WMDataTextPrimitive::position_);
  visit(def::kJustification, &WMDataTextPrimitive::justification_);
  visit(def::kDiagonal, &WMDataTextPrimitive::diagonal_);
  visit(def::kAngle, &WMDataTextPrimitive::angle_);
  visit(def::kColor, &WMDataTextPrimitive::color_);
  visit(def::kFont, &WMDataTextPrimitive::font_);
  visit(def::kSize, &WMDataTextPrimitive::size_);
  visit(def::kBold, &WMDataTextPrimitive::bold_);
  visit(def::kItalic, &WMDataTextPrimitive::italic_);
  visit(def::kUnderline, &WMDataTextPrimitive::underline_);
  visit(def::kStrikeout, &WMDataTextPrimitive::strikeout_);
  visit(def::kFillType, &WMDataTextPrimitive::fill_type_);
}

const std::string* WMDataTextPrimitive::JustificationNames() {
  return def::kJustifications.strings();
}

const std::string* WMDataTextPrimitive::FillTypeNames() {
  return def::kFillTypes.strings();
}

WMDataTextPrimitive::WMDataTextPrimitive() { Reset(); }

// The base copy has already taken other's page; Reset gives every field its default before the
// assignment, which copies only when the kinds match.
WMDataTextPrimitive::WMDataTextPrimitive(const WMDataTextPrimitive& other)
    : WMDataPrimitive(other) {
  Reset();
  *this = other;
}

WMDataTextPrimitive::~WMDataTextPrimitive() = default;

void WMDataTextPrimitive::Reset() {
  keyfields::ResetKeys(*this, def::KeyPlace::kText);
}

WMDataPrimitive& WMDataTextPrimitive::operator=(const WMDataPrimitive& other) {
  // AssignableFrom yields null both for self-assignment and for an image primitive, so in either
  // case no field changes.
  if (const auto* o = AssignableFrom<WMDataTextPrimitive>(
          other,
          "WMDataTextPrimitive::operator=: trying to make this = image "
          "primitive\n")) {
    keyfields::CopyKeys(*this, *o);
  }
  return *this;
}

WMDataTextPrimitive& WMDataTextPrimitive::operator=(
    const WMDataTextPrimitive& other) {
  // Forwards to the base-typed overload so both assignment paths share the self and kind checks.
  WMDataTextPrimitive::operator=(static_cast<const WMDataPrimitive&>(other));
  return *this;
}

WMDataPrimitive* WMDataTextPrimitive::Copy() { return CopyOf(*this); }

WMDataPage::EPrimitiveType WMDataTextPrimitive::GetType() const {
  return WMDataPage::eTextPrimitive;
}

bool WMDataTextPrimitive::Read(IniFile& ini, WMData::EViewType type,
                               WMDataGlobal& global, int index) {
  // The definition's version selects which keys are read, legacy ones included.
  keyfields::ReadKeys(*this, ini, def::KeyPlace::kText, type,
                      WMData::GetSectionName(type), index, global.version);
  // The legacy keys, read last, never set the text.
  const kcore::EncodingConverter converter;
  // Runs after every key is read, converting text_ in place.
  converter.Convert(text_, text_, "?");
  return true;
}

bool WMDataTextPrimitive::Write(IniFile& ini, WMData::EViewType type,
                                WMDataGlobal& global, int index,
                                WMSetupInfo* setup) {
  const std::string& section = WMData::GetSectionName(type);
  // The text key is given apart and written just below, where setup may fill in its variables.
  keyfields::WriteKeys(*this, ini, def::KeyPlace::kText, type, section, index,
                       &def::kText);
  // The time and date formats come from the definition's global settings.
  ini.SetValueAsString(
      section, def::KeyName(def::kText, index),
      setup != nullptr
          ? setup->ReplaceText(text_, global.time_format, global.date_format)
          : text_);
  return true;
}

}  // namespace watermark
