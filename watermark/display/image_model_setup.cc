// How an image primitive shows itself: an image model holding its bitmap,
// sized by its deltas and unit, refitted to the image's proportions when
// asked, and placed by the placement rules.

#include <algorithm>
#include <cmath>

#include "kestimg/image.h"
#include "kestk/image.h"
#include "kestmu/model_image.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/display/find_model_visitor.h"
#include "watermark/display/wm_setup_info.h"
#include "watermark/inifile/saturate.h"

namespace watermark {
namespace {

// floor(v + 0.5), passed through a 32-bit integer as the sizing rules do.
double RoundThroughInt(double v) { return SaturateToInt(std::floor(v + 0.5)); }

}  // namespace

bool WMDataImagePrimitive::IsCompatible(kestmu::ModelBase& model) {
  FindModelVisitor visitor;
  model.AcceptVisitor(visitor);
  return visitor.FoundImage();
}

kestmu::ModelBase* WMDataImagePrimitive::CreateModel() {
  auto* model = new kestmu::ModelImage();
  model->SetCoordinateSpace(kestmu::kSpaceDevicePixelsUp);  // 2
  model->SetHidden(0);
  model->SetLayer(0);
  model->SetUserData(0);
  model->SetSmooth(1);
  model->SetModulateColor(0xFFFFFFFFu);
  return model;
}

bool WMDataImagePrimitive::SetupModel(kestmu::ModelBase& model,
                                      WMSetupInfo& setup,
                                      WMDataGlobal& global) {
  auto* image_model = dynamic_cast<kestmu::ModelImage*>(&model);
  if (image_model == nullptr)
    return false;              // not a model this primitive can use
  if (!bitmap_) return false;  // still loading: the model stays as it is
  const kcore::SmartPtr<kestimg::Image> data = bitmap_->GetImageData();
  if (!data || data->GetNumFrames() == 0)
    return true;  // a failed load shows nothing
  const kcore::SmartPtr<kestimg::Frame> first = data->GetFrame(0);
  if (!first) return true;
  const double iw = first->GetWidth();
  const double ih = first->GetHeight();

  // The page size is asked for before the resolution.
  const kgeom::DVec2 page = setup.GetPageSize();
  const PlacementFrame frame =
      MakePlacementFrame(page, setup.GetResolution(), global);
  const kgeom::DPoint2D base = BaseOffsetInPixels(base_offset_, frame);
  const double aw = frame.area.x;
  const double ah = frame.area.y;

  // The size shown, in device pixels.
  double sw = iw;
  double sh = ih;
  switch (unit_type_) {
    case eUnitPercent:
      if (use_delta_x_) sw = RoundThroughInt(aw * 0.01 * delta_size_.x);
      if (use_delta_y_) sh = RoundThroughInt(ah * 0.01 * delta_size_.y);
      break;
    case eUnitAbsPixel:
      if (use_delta_x_) sw = delta_size_.x;
      if (use_delta_y_) sh = delta_size_.y;
      break;
    case eUnitDpiPixel:
      if (use_delta_x_)
        sw = RoundThroughInt(static_cast<double>(frame.scale) * delta_size_.x);
      if (use_delta_y_)
        sh = RoundThroughInt(static_cast<double>(frame.scale) * delta_size_.y);
      break;
  }

  // The box within the available area, by the anchors.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  switch (x_base_type_) {
    case eXBaseLeft:
      x0 = 0;
      x1 = sw;
      break;
    case eXBaseCenter:
      x0 = std::floor(aw * 0.5 - sw * 0.5 + 0.5);
      x1 = std::floor(aw * 0.5 + sw * 0.5 + 0.5);
      break;
    case eXBaseRight:
      x0 = aw - sw;
      x1 = aw;
      break;
  }
  switch (y_base_type_) {
    case eYBaseTop:
      y0 = 0;
      y1 = sh;
      break;
    case eYBaseCenter:
      y0 = std::floor(ah * 0.5 - sh * 0.5 + 0.5);
      y1 = std::floor(ah * 0.5 + sh * 0.5 + 0.5);
      break;
    case eYBaseBottom:
      y0 = ah - sh;
      y1 = ah;
      break;
  }

  // Keeping the proportions: the image covers the requested size in both
  // directions and overflows it in one.
  if (isotropic_ && iw != 0 && ih != 0) {
    const float ry = static_cast<float>(sh) / static_cast<float>(ih);
    const float rx = static_cast<float>(sw) / static_cast<float>(iw);
    const float r = std::max(ry, rx);
    const double w = RoundThroughInt(static_cast<double>(r) * iw);
    const double h = RoundThroughInt(static_cast<double>(r) * ih);
    const auto center = [](double lo, double hi, double size) {
      const float half =
          static_cast<float>(SaturateToInt(hi - lo - size)) * 0.5f;
      return std::floor(static_cast<double>(half) + lo + 0.5);
    };
    switch (x_base_type_) {
      case eXBaseLeft:
        x1 = x0 + w;
        break;
      case eXBaseCenter:
        x0 = center(x0, x1, w);
        x1 = x0 + w;
        break;
      case eXBaseRight:
        x0 = x1 - w;
        break;
    }
    switch (y_base_type_) {
      case eYBaseTop:
        y1 = y0 + h;
        break;
      case eYBaseCenter:
        y0 = center(y0, y1, h);
        y1 = y0 + h;
        break;
      case eYBaseBottom:
        y0 = y1 - h;
        break;
    }
  }

  // The base offset moves the box as it is, whatever the anchor.
  const double move_x = frame.margins.p0.x + base.x;
  const double move_y = base.y + frame.margins.p0.y;
  x0 += move_x;
  x1 += move_x;
  y0 += move_y;
  y1 += move_y;
  unsigned dx = 0;
  unsigned dy = 0;
  setup.GetPrintOffset(dx, dy);
  x0 -= dx;
  x1 -= dx;
  y0 += dy;
  y1 += dy;

  image_model->SetImage(data);
  image_model->SetFrameIndex(0);
  image_model->SetSize(SaturateToInt(x1 - x0), SaturateToInt(y1 - y0));
  image_model->SetCenter(
      SaturateToInt(std::floor((x1 - x0) * 0.5 + 0.5) + x0),
      SaturateToInt(ah - y0 - std::floor((y1 - y0) * 0.5 + 0.5)));
  return true;
}

}  // namespace watermark
