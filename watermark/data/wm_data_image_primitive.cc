#include "watermark/data/wm_data_image_primitive.h"

#include <cstdio>
#include <string>

#include "kestk/image.h"
#include "kplat/kest_tracer.h"
#include "watermark/data/ascii.h"
#include "watermark/data/image_loading.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {
const std::string* WMDataImagePrimitive::MergeModeNames() {
  static const std::string kNames[4] = {"copy", "and", "or", "xor"};
  return kNames;
}

WMDataImagePrimitive::WMDataImagePrimitive() { Reset(); }

WMDataImagePrimitive::WMDataImagePrimitive(const WMDataImagePrimitive& other)
    : WMDataPrimitive(other), kcore::RefCounted() {
  Reset();
  *this = other;
}

WMDataImagePrimitive::~WMDataImagePrimitive() { DropBitmap(); }

void WMDataImagePrimitive::_InitVariables() {}

void WMDataImagePrimitive::DropBitmap() {
  bitmap_.Reset();
  translucent_alpha_ = -1;
  if (pending_load_) {
    DetachImageLoad(*pending_load_);
    pending_load_.Reset();
  }
}

void WMDataImagePrimitive::Reset() {
  DropBitmap();
  unit_type_ = eUnitDpiPixel;
  x_base_type_ = eXBaseLeft;
  y_base_type_ = eYBaseTop;
  image_.clear();
  base_offset_ = kgeom::DPoint2D(0, 0);
  delta_size_ = kgeom::DVec2(0, 0);
  use_delta_x_ = false;
  use_delta_y_ = false;
  isotropic_ = true;
  merge_mode_ = eMergeCopy;
}

void WMDataImagePrimitive::ResetBitmapData() { DropBitmap(); }

void WMDataImagePrimitive::SetImage(const std::string& reference) {
  if (reference != image_) {
    DropBitmap();
    image_ = reference;
  }
}

WMDataPrimitive& WMDataImagePrimitive::operator=(const WMDataPrimitive& other) {
  if (&other == this) return *this;
  if (other.GetType() != WMDataPage::eImagePrimitive) {
    kplat::KestTracer("watermark", "WMData")(
        kplat::kTraceWarning,
        "WMDataImagePrimitive::operator=: trying to make this = text "
        "primitive\n");
    return *this;
  }
  const auto& o = static_cast<const WMDataImagePrimitive&>(other);
  SetImage(o.image_);  // a different reference drops the bitmap
  unit_type_ = o.unit_type_;
  x_base_type_ = o.x_base_type_;
  y_base_type_ = o.y_base_type_;
  base_offset_ = o.base_offset_;
  use_delta_x_ = o.use_delta_x_;
  use_delta_y_ = o.use_delta_y_;
  delta_size_ = o.delta_size_;
  isotropic_ = o.isotropic_;
  merge_mode_ = o.merge_mode_;
  return *this;
}

WMDataImagePrimitive& WMDataImagePrimitive::operator=(
    const WMDataImagePrimitive& other) {
  WMDataImagePrimitive::operator=(static_cast<const WMDataPrimitive&>(other));
  return *this;
}

WMDataPrimitive* WMDataImagePrimitive::Copy() {
  auto* copy = new WMDataImagePrimitive();
  *copy = *this;
  return copy;
}

WMDataPage::EPrimitiveType WMDataImagePrimitive::GetType() const {
  return WMDataPage::eImagePrimitive;
}

bool WMDataImagePrimitive::IsLoading() { return !bitmap_; }

bool WMDataImagePrimitive::Read(IniFile& ini, WMData::EViewType type,
                                WMDataGlobal& global, int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", index);
  const std::string n(number);
  const std::string& s = WMData::GetSectionName(type);

  SetImage(ini.GetValueAsString(s, "image" + n, image_));
  unit_type_ = static_cast<EUnitType>(ini.GetValueAsEnum(
      s, "imageunittype" + n, unit_type_, UnitTypeNames(), 3));
  x_base_type_ = static_cast<EXBaseType>(ini.GetValueAsEnum(
      s, "imagexbasetype" + n, x_base_type_, XBaseTypeNames(), 3));
  y_base_type_ = static_cast<EYBaseType>(ini.GetValueAsEnum(
      s, "imageybasetype" + n, y_base_type_, YBaseTypeNames(), 3));
  base_offset_ = ini.GetValueAsPoint(s, "imagebasexy" + n, base_offset_);
  use_delta_x_ = ini.GetValueAsBool(s, "usedeltax" + n, use_delta_x_);
  use_delta_y_ = ini.GetValueAsBool(s, "usedeltay" + n, use_delta_y_);
  delta_size_ = ini.GetValueAsVec(s, "deltaxy" + n, delta_size_);
  isotropic_ = ini.GetValueAsBool(s, "isotropic" + n, isotropic_);
  merge_mode_ = static_cast<EMergeMode>(
      ini.GetValueAsEnum(s, "merge" + n, merge_mode_, MergeModeNames(), 4));

  if (global.version == 1) {
    const std::string frame = ini.GetValueAsString(s, "frame" + n, "");
    if (frame.empty()) return true;
    if (EqualsIgnoringAsciiCase(frame, "center")) {
      unit_type_ = eUnitDpiPixel;
      x_base_type_ = eXBaseCenter;
      y_base_type_ = eYBaseCenter;
      use_delta_x_ = use_delta_y_ = false;
      isotropic_ = true;
    } else if (EqualsIgnoringAsciiCase(frame, "full")) {
      unit_type_ = eUnitPercent;
      x_base_type_ = eXBaseCenter;
      y_base_type_ = eYBaseCenter;
      use_delta_x_ = use_delta_y_ = true;
      delta_size_ = kgeom::DVec2(100, 100);
      isotropic_ = true;
    } else {
      const kgeom::DBox2D box =
          ini.GetValueAsBox(s, "frame" + n, kgeom::DBox2D(0, 0, 0, 0));
      unit_type_ = eUnitDpiPixel;
      x_base_type_ = eXBaseLeft;
      y_base_type_ = eYBaseTop;
      base_offset_ = box.p0;
      use_delta_x_ = use_delta_y_ = true;
      // Box corners are ints, so their difference may not fit one; the
      // writer saturates it.
      delta_size_ = kgeom::DVec2(box.p1.x - box.p0.x, box.p1.y - box.p0.y);
      isotropic_ = false;
    }
  }
  return true;
}

bool WMDataImagePrimitive::Write(IniFile& ini, WMData::EViewType type,
                                 WMDataGlobal& global, int index,
                                 WMSetupInfo* /*setup*/) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", index);
  const std::string n(number);
  const std::string& s = WMData::GetSectionName(type);

  if (type != WMData::eViewDocument) {
    ini.SetValueAsString(s, "image" + n, image_);
  } else {
    const std::string path = ResolveImageToLocalFile(image_, global);
    if (ini.GetStoreImagesPaths()) {
      ini.GetImagesPathsMap()[image_] = path;
      ini.SetValueAsString(s, "image" + n, image_);
    } else {
      ini.SetValueAsString(s, "image" + n, path);
    }
  }
  ini.SetValueAsEnum(s, "imageunittype" + n, unit_type_, UnitTypeNames(), 3);
  ini.SetValueAsEnum(s, "imagexbasetype" + n, x_base_type_, XBaseTypeNames(),
                     3);
  ini.SetValueAsEnum(s, "imageybasetype" + n, y_base_type_, YBaseTypeNames(),
                     3);
  ini.SetValueAsPoint(s, "imagebasexy" + n, base_offset_);
  ini.SetValueAsBool(s, "usedeltax" + n, use_delta_x_);
  ini.SetValueAsBool(s, "usedeltay" + n, use_delta_y_);
  ini.SetValueAsVec(s, "deltaxy" + n, delta_size_);
  ini.SetValueAsBool(s, "isotropic" + n, isotropic_);
  ini.SetValueAsEnum(s, "merge" + n, merge_mode_, MergeModeNames(), 4);
  return true;
}

}  // namespace watermark
