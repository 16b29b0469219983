/*
 * Gives an image primitive its file form and keeps its bitmap consistent with its reference.
 * VisitKeyFields pairs each image key with its member, so the keyfields helpers can reset, copy,
 * read and write them. A changed reference goes through SetImage, which drops the bitmap and
 * withdraws any pending load through DropBitmap. IsLoading reports only the absence of a bitmap,
 * so each such drop makes the primitive count as loading again.
 */
#include "watermark/data/wm_data_image_primitive.h"

#include <string>

#include "kestk/image.h"
#include "watermark/data/definition_keys.h"
#include "watermark/data/image_loading.h"
#include "watermark/data/key_fields.h"
#include "watermark/data/wm_data_global.h"
#include "watermark/inifile/ini_file.h"

namespace watermark {

namespace def = definition;

template <class Visit>
void WMDataImagePrimitive::VisitKeyFields(Visit&& visit) {
  visit(def::kImage, &WMDataImagePrimitive::image_);
  visit(def::kImageUnitType, &WMDataImagePrimitive::unit_type_);
  visit(def::kImageXBaseType, &WMDataImagePrimitive::x_base_type_);
  visit(def::kImageYBaseType, &WMDataImagePrimitive::y_base_type_);
  visit(def::kImageBaseXY, &WMDataImagePrimitive::base_offset_);
  visit(def::kUseDeltaX, &WMDataImagePrimitive::use_delta_x_);
  visit(def::kUseDeltaY, &WMDataImagePrimitive::use_delta_y_);
  visit(def::kDeltaXY, &WMDataImagePrimitive::delta_size_);
  visit(def::kIsotropic, &WMDataImagePrimitive::isotropic_);
  visit(def::kMerge, &WMDataImagePrimitive::merge_mode_);
}

const std::string* WMDataImagePrimitive::MergeModeNames() {
  return def::kMergeModes.strings();
}

WMDataImagePrimitive::WMDataImagePrimitive() { Reset(); }

WMDataImagePrimitive::WMDataImagePrimitive(const WMDataImagePrimitive& other)
    : WMDataPrimitive(other), kcore::RefCounted() {
  // The copy never takes the other's bitmap. Reset leaves none, and the assignment copies settings
  // only.
  Reset();
  *this = other;
}

WMDataImagePrimitive::~WMDataImagePrimitive() { DropBitmap(); }

void WMDataImagePrimitive::_InitVariables() {}

void WMDataImagePrimitive::DropBitmap() {
  bitmap_.Reset();
  // -1 records that the current bitmap was not made translucent.
  translucent_alpha_ = -1;
  if (pending_load_) {
    // Detaching comes before the handle is released, so the load's completion no longer reaches
    // this primitive.
    DetachImageLoad(*pending_load_);
    pending_load_.Reset();
  }
}

void WMDataImagePrimitive::Reset() {
  DropBitmap();
  keyfields::ResetKeys(*this, def::KeyPlace::kImage);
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
    // CopyKeys copies image_ again along with the other keys. It already equals the other's
    // reference by now, so a bitmap kept by SetImage survives.
    keyfields::CopyKeys(*this, *o);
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
  const std::string before = image_;
  keyfields::ReadKeys(*this, ini, def::KeyPlace::kImage, type,
                      WMData::GetSectionName(type), index, global.version);
  // Another reference drops the bitmap.
  if (image_ != before) {
    // ReadKeys writes image_ directly and bypasses SetImage, so the old value is restored and the
    // new one is passed through SetImage. For example, if "a.png" is read as "b.png", image_ goes
    // back to "a.png", then SetImage("b.png") drops the bitmap and stores "b.png".
    std::string read = std::move(image_);
    image_ = before;
    SetImage(read);
  }
  return true;
}

bool WMDataImagePrimitive::Write(IniFile& ini, WMData::EViewType type,
                                 WMDataGlobal& global, int index,
                                 WMSetupInfo* /*setup*/) {
  const std::string& section = WMData::GetSectionName(type);
  const std::string key = def::KeyName(def::kImage, index);
  // Other views write the reference as it stands. For the document view with image-path storing
  // on, the reference is written and the map records its local path under that reference;
  // otherwise the local path itself is written.
  if (type != WMData::eViewDocument) {
    ini.SetValueAsString(section, key, image_);
  } else {
    const std::string path = ResolveImageToLocalFile(image_, global);
    if (ini.GetStoreImagesPaths()) {
      ini.GetImagesPathsMap()[image_] = path;
      ini.SetValueAsString(section, key, image_);
    } else {
      ini.SetValueAsString(section, key, path);
    }
  }
  keyfields::WriteKeys(*this, ini, def::KeyPlace::kImage, type, section, index,
                       &def::kImage);
  return true;
}

}  // namespace watermark
