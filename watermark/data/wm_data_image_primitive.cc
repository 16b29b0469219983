#include "watermark/data/wm_data_image_primitive.h"

#include <string>

#include "kestk/image.h"
#include "watermark/data/ascii.h"
#include "watermark/data/definition_names.h"
#include "watermark/data/image_loading.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {

using namespace definition;  // the names this file reads and writes

const std::string* WMDataImagePrimitive::MergeModeNames() {
  static const auto kNames = NameStrings(kMergeModeNames);
  return kNames.data();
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
  ResetAnchoring();
  image_.clear();
  base_offset_ = kgeom::DPoint2D(kDefaultBaseXY[0], kDefaultBaseXY[1]);
  delta_size_ = kgeom::DVec2(kDefaultDeltaXY[0], kDefaultDeltaXY[1]);
  use_delta_x_ = use_delta_y_ = kDefaultUseDelta;
  isotropic_ = kDefaultIsotropic;
  merge_mode_ = static_cast<EMergeMode>(kDefaultMergeMode);
}

void WMDataImagePrimitive::ResetBitmapData() { DropBitmap(); }

void WMDataImagePrimitive::SetImage(const std::string& reference) {
  if (reference != image_) {
    DropBitmap();
    image_ = reference;
  }
}

WMDataPrimitive& WMDataImagePrimitive::operator=(const WMDataPrimitive& other) {
  if (const auto* o = AssignableFrom<WMDataImagePrimitive>(
          other,
          "WMDataImagePrimitive::operator=: trying to make this = text "
          "primitive\n")) {
    SetImage(o->image_);  // a different reference drops the bitmap
    CopyAnchoring(*o);
    Settings(*this) = Settings(*o);
  }
  return *this;
}

WMDataPrimitive* WMDataImagePrimitive::Copy() { return CopyOf(*this); }

WMDataImagePrimitive& WMDataImagePrimitive::operator=(
    const WMDataImagePrimitive& other) {
  WMDataImagePrimitive::operator=(static_cast<const WMDataPrimitive&>(other));
  return *this;
}

WMDataPage::EPrimitiveType WMDataImagePrimitive::GetType() const {
  return WMDataPage::eImagePrimitive;
}

bool WMDataImagePrimitive::IsLoading() { return !bitmap_; }

bool WMDataImagePrimitive::Read(IniFile& ini, WMData::EViewType type,
                                WMDataGlobal& global, int index) {
  const std::string& s = WMData::GetSectionName(type);
  const auto key = [index](const char* name) {
    return IndexedKey(name, index);
  };

  SetImage(ini.GetValueAsString(s, key(kImageKey), image_));
  ReadAnchoring(ini, s, kImageAnchorKeys, index, base_offset_);
  use_delta_x_ = ini.GetValueAsBool(s, key(kUseDeltaXKey), use_delta_x_);
  use_delta_y_ = ini.GetValueAsBool(s, key(kUseDeltaYKey), use_delta_y_);
  delta_size_ = ini.GetValueAsVec(s, key(kDeltaXYKey), delta_size_);
  isotropic_ = ini.GetValueAsBool(s, key(kIsotropicKey), isotropic_);
  merge_mode_ = static_cast<EMergeMode>(ini.GetValueAsEnum(
      s, key(kMergeKey), merge_mode_, MergeModeNames(), kNumMergeModes));

  if (global.version == 1) {
    const std::string frame = ini.GetValueAsString(s, key(kLegacyFrameKey), "");
    if (frame.empty()) return true;
    if (EqualsIgnoringAsciiCase(frame, kLegacyCenter)) {
      unit_type_ = eUnitDpiPixel;
      x_base_type_ = eXBaseCenter;
      y_base_type_ = eYBaseCenter;
      use_delta_x_ = use_delta_y_ = false;
      isotropic_ = true;
    } else if (EqualsIgnoringAsciiCase(frame, kLegacyFull)) {
      unit_type_ = eUnitPercent;
      x_base_type_ = eXBaseCenter;
      y_base_type_ = eYBaseCenter;
      use_delta_x_ = use_delta_y_ = true;
      delta_size_ = kgeom::DVec2(100, 100);
      isotropic_ = true;
    } else {
      const kgeom::DBox2D box =
          ini.GetValueAsBox(s, key(kLegacyFrameKey), kgeom::DBox2D(0, 0, 0, 0));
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
  const std::string& s = WMData::GetSectionName(type);
  const auto key = [index](const char* name) {
    return IndexedKey(name, index);
  };

  if (type != WMData::eViewDocument) {
    ini.SetValueAsString(s, key(kImageKey), image_);
  } else {
    const std::string path = ResolveImageToLocalFile(image_, global);
    if (ini.GetStoreImagesPaths()) {
      ini.GetImagesPathsMap()[image_] = path;
      ini.SetValueAsString(s, key(kImageKey), image_);
    } else {
      ini.SetValueAsString(s, key(kImageKey), path);
    }
  }
  WriteAnchoring(ini, s, kImageAnchorKeys, index, base_offset_);
  ini.SetValueAsBool(s, key(kUseDeltaXKey), use_delta_x_);
  ini.SetValueAsBool(s, key(kUseDeltaYKey), use_delta_y_);
  ini.SetValueAsVec(s, key(kDeltaXYKey), delta_size_);
  ini.SetValueAsBool(s, key(kIsotropicKey), isotropic_);
  ini.SetValueAsEnum(s, key(kMergeKey), merge_mode_, MergeModeNames(),
                     kNumMergeModes);
  return true;
}

}  // namespace watermark
