// How a text primitive shows itself: a 2D text model with the replaced
// text, a text attribute built from its font settings, its column
// alignment, and its position by the placement rules.

#include <cmath>

#include "attrs/column_alignment.h"
#include "attrs/text_attr.h"
#include "kestmu/model_text2d.h"
#include "watermark/data/find_model_visitor.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_text_primitive.h"
#include "watermark/data/wm_setup_info.h"

namespace watermark {
namespace {

// pi / 180 in single precision.
constexpr float kRadiansPerDegree = 0.017453292f;

attrs::ColumnAlignment ColumnAlignmentOf(
    WMDataTextPrimitive::EJustification j) {
  switch (j) {
    case WMDataTextPrimitive::eJustifyRight:
      return attrs::kColumnAlignRight;
    case WMDataTextPrimitive::eJustifyCenter:
      return attrs::kColumnAlignCenter;
    case WMDataTextPrimitive::eJustifyLeft:
    default:
      return attrs::kColumnAlignLeft;
  }
}

}  // namespace

bool WMDataTextPrimitive::IsCompatible(kestmu::ModelBase& model) {
  FindModelVisitor visitor;
  model.AcceptVisitor(visitor);
  return visitor.FoundText();
}

kestmu::ModelBase* WMDataTextPrimitive::CreateModel() {
  auto* model = new kestmu::ModelText2D();
  model->SetCoordinateSpace(kestmu::kSpaceDevicePixelsUp);  // 2
  model->SetHidden(0);
  model->SetLayer(0);
  model->SetUserData(0);
  return model;
}

bool WMDataTextPrimitive::SetupModel(kestmu::ModelBase& model,
                                     WMSetupInfo& setup, WMDataGlobal& global) {
  auto* text_model = dynamic_cast<kestmu::ModelText2D*>(&model);
  if (text_model == nullptr)
    return false;  // not a model this primitive can use

  const std::string text =
      setup.ReplaceText(text_, global.time_format, global.date_format);
  // The page size is asked for before the resolution.
  const kgeom::DVec2 page = setup.GetPageSize();
  const PlacementFrame frame =
      MakePlacementFrame(page, setup.GetResolution(), global);

  const float angle =
      diagonal_ ? static_cast<float>(angle_) * kRadiansPerDegree : 0.0f;
  kcore::SmartPtr<attrs::TextAttr> font(new attrs::TextAttr());
  font->SetFontName(kcore::Symbol(font_));
  font->SetColor(color_);
  font->SetSizeInPoints(static_cast<float>(size_));
  font->SetBold(bold_);
  font->SetItalic(italic_);
  font->SetUnderline(underline_);
  font->SetStrikeout(strikeout_);
  font->SetAngle(angle);
  if (fill_type_ == eFillHollow) font->SetFillMode(attrs::kTextFillHollow);

  const kgeom::DPoint2D origin =
      _GetOriginOffset(BaseOffsetInPixels(position_, frame));
  const kgeom::DVec2 extent = setup.GetTextExtent(text, font);

  // The anchor is the centre of the text block, from the top left of the
  // available area.
  const double aw = frame.area.x;
  const double ah = frame.area.y;
  double x = 0;
  switch (x_base_type_) {
    case eXBaseLeft:
      x = std::floor(extent.x * 0.5 + 0.5);
      break;
    case eXBaseCenter:
      x = std::floor(aw * 0.5 + 0.5);
      break;
    case eXBaseRight:
      x = aw - std::floor(extent.x * 0.5 + 0.5);
      break;
  }
  double y = 0;
  switch (y_base_type_) {
    case eYBaseTop:
      y = std::floor(extent.y * 0.5 + 0.5);
      break;
    case eYBaseCenter:
      y = std::floor(ah * 0.5 + 0.5);
      break;
    case eYBaseBottom:
      y = ah - std::floor(extent.y * 0.5 + 0.5);
      break;
  }
  unsigned dx = 0;
  unsigned dy = 0;
  setup.GetPrintOffset(dx, dy);
  // The model's y runs upwards from the bottom edge of the page, so the
  // downward position is turned over against the page height. (Against the
  // available height, every top or bottom margin would push the text down
  // by both margins, off the page at the bottom.)
  const double X = x + (origin.x + frame.margins.p0.x) - dx;
  const double Y = frame.page.y - (origin.y + frame.margins.p0.y + y) - dy;

  text_model->SetText(text);
  text_model->SetFont(font);
  text_model->SetColumnAlignment(ColumnAlignmentOf(justification_));
  text_model->GetLocation().SetPos(kgeom::DPoint3D(X, Y, 0));
  return true;
}

}  // namespace watermark
