// How an image primitive shows itself: an image model holding its bitmap,
// sized by its deltas and unit, refitted to the image's proportions when
// asked, and placed by the placement rules.

#include <algorithm>
#include <cmath>

#include "kestimg/image.h"
#include "kestk/image.h"
#include "kestmu/model_image.h"
#include "watermark/data/find_model_visitor.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_setup_info.h"
#include "watermark/inifile/saturate.h"

namespace watermark {
namespace {

// floor(v + 0.5), passed through a 32-bit integer as the sizing rules do.
double RoundThroughInt(double v) { return SaturateToInt(std::floor(v + 0.5)); }

// Where a box lies along one axis of the available area.
struct Span {
  double lo = 0;
  double hi = 0;
};

// Anchors along either axis take the same values: 0 at the start (left,
// top), 1 centred, 2 at the end (right, bottom).
constexpr int kAnchorStart = 0;
constexpr int kAnchorCenter = 1;
constexpr int kAnchorEnd = 2;

// A box of `size` placed in an area of `length` by `anchor`; any other
// anchor gives (0, 0).
Span PlaceSpan(int anchor, double length, double size) {
  switch (anchor) {
    case kAnchorStart:
      return {0, size};
    case kAnchorCenter:
      return {std::floor(length * 0.5 - size * 0.5 + 0.5),
              std::floor(length * 0.5 + size * 0.5 + 0.5)};
    case kAnchorEnd:
      return {length - size, length};
    default:
      return {};
  }
}

// Gives `span` the length `size`, keeping the side it is anchored on (the
// centre, for a centred box: the halving is done in single precision).
void RefitSpan(int anchor, double size, Span& span) {
  switch (anchor) {
    case kAnchorStart:
      span.hi = span.lo + size;
      break;
    case kAnchorCenter: {
      const float half =
          static_cast<float>(SaturateToInt(span.hi - span.lo - size)) * 0.5f;
      span.lo = std::floor(static_cast<double>(half) + span.lo + 0.5);
      span.hi = span.lo + size;
      break;
    }
    case kAnchorEnd:
      span.lo = span.hi - size;
      break;
    default:
      break;
  }
}

}  // namespace

static_assert(WMDataImagePrimitive::eXBaseLeft == 0 &&
                  WMDataImagePrimitive::eYBaseTop == 0 &&
                  WMDataImagePrimitive::eXBaseCenter == 1 &&
                  WMDataImagePrimitive::eYBaseCenter == 1 &&
                  WMDataImagePrimitive::eXBaseRight == 2 &&
                  WMDataImagePrimitive::eYBaseBottom == 2,
              "both axes share the anchor values");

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
  Span x = PlaceSpan(x_base_type_, aw, sw);
  Span y = PlaceSpan(y_base_type_, ah, sh);

  // Keeping the proportions: the image covers the requested size in both
  // directions and overflows it in one.
  if (isotropic_ && iw != 0 && ih != 0) {
    const float ry = static_cast<float>(sh) / static_cast<float>(ih);
    const float rx = static_cast<float>(sw) / static_cast<float>(iw);
    const float r = std::max(ry, rx);
    RefitSpan(x_base_type_, RoundThroughInt(static_cast<double>(r) * iw), x);
    RefitSpan(y_base_type_, RoundThroughInt(static_cast<double>(r) * ih), y);
  }

  // The base offset moves the box as it is, whatever the anchor.
  double x0 = x.lo + (frame.margins.p0.x + base.x);
  double x1 = x.hi + (frame.margins.p0.x + base.x);
  double y0 = y.lo + (base.y + frame.margins.p0.y);
  double y1 = y.hi + (base.y + frame.margins.p0.y);
  unsigned dx = 0;
  unsigned dy = 0;
  setup.GetPrintOffset(dx, dy);
  x0 -= dx;
  x1 -= dx;
  y0 += dy;
  y1 += dy;

  // The model's y runs upwards from the bottom edge of the page (see the
  // text's setup for why the page height, not the available height).
  image_model->SetImage(data);
  image_model->SetFrameIndex(0);
  image_model->SetSize(SaturateToInt(x1 - x0), SaturateToInt(y1 - y0));
  image_model->SetCenter(
      SaturateToInt(std::floor((x1 - x0) * 0.5 + 0.5) + x0),
      SaturateToInt(frame.page.y - y0 - std::floor((y1 - y0) * 0.5 + 0.5)));
  return true;
}

}  // namespace watermark
