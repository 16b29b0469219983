#ifndef WATERMARK_DATA_WM_DATA_IMAGE_PRIMITIVE_H_
#define WATERMARK_DATA_WM_DATA_IMAGE_PRIMITIVE_H_

#include <string>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kgeom/geometry.h"
#include "watermark/data/wm_data_primitive.h"
#include "watermark/export.h"

namespace kestk {
class Image;
}  // namespace kestk

namespace watermark {

class ImageLoaderEvent;

// A raster image of a watermark page: the image reference, its placement
// and size, and the bitmap once it has loaded.
//
// Its file keys are the image rows of the key table (definition_keys.h),
// each followed by the primitive's index; in version-1 files also the
// legacy "frame", which is read but never written.
//
// Loading: `Initialise` starts fetching the image through the viewer's
// loader; the completion, on the viewer thread, keeps the image and tells
// the page. A load still pending when the primitive is destroyed, reset or
// given another reference is withdrawn: its completion reaches nobody.
class WM_EXPORT WMDataImagePrimitive : public WMDataPrimitive,
                                       public kcore::RefCounted {
 public:
  // How the image is combined with what lies under it (kept and written;
  // not applied).
  enum EMergeMode {
    eMergeCopy = 0,
    eMergeAnd = 1,
    eMergeOr = 2,
    eMergeXor = 3
  };

  static const std::string* MergeModeNames();  // 4 names

  // Default settings, no page, no bitmap.
  WMDataImagePrimitive();
  // The same settings and page as `other`; no bitmap.
  WMDataImagePrimitive(const WMDataImagePrimitive& other);
  ~WMDataImagePrimitive() override;

  // Copies every setting of an image primitive (not the page). A different
  // reference drops the bitmap; an equal one keeps it. From a text
  // primitive: traces a warning and changes nothing.
  WMDataPrimitive& operator=(const WMDataPrimitive& other) override;
  WMDataPrimitive* Copy() override;
  // Drops the bitmap and sets every setting to its default.
  void Reset() override;
  WMDataPage::EPrimitiveType GetType() const override;
  // Reads the keys of `index` (missing keys keep the current values); in a
  // version-1 definition also the legacy "frame". Always true.
  bool Read(IniFile& ini, WMData::EViewType type, WMDataGlobal& global,
            int index) override;
  // Writes the keys under `index`. For the document view, the reference is
  // resolved to a local file first (fetched synchronously when it is an
  // http(s) URL) and that path is written, or recorded in the store's
  // images-path map when the store asks for it. Always true.
  //
  // The fetch blocks the calling thread. On the viewer thread, only the
  // fetch's own completion runs during that wait (kplat::Semaphore): no
  // view notification, redraw or other load, so this primitive, its page
  // and whatever the caller reached them through stay as they were; the
  // caller needs no reference beyond the ones it already uses.
  bool Write(IniFile& ini, WMData::EViewType type, WMDataGlobal& global,
             int index, WMSetupInfo* setup) override;
  // Starts loading the image, unless a bitmap is present.
  void Initialise(WMDataGlobal& global) override;
  // True exactly for an image model.
  bool IsCompatible(kestmu::ModelBase& model) override;
  // A new image model; the caller owns it.
  kestmu::ModelBase* CreateModel() override;
  // Sizes and places the image in `model`, which must be an image model.
  // False, leaving the model alone, while the image is loading.
  bool SetupModel(kestmu::ModelBase& model, WMSetupInfo& setup,
                  WMDataGlobal& global) override;
  // True while there is no bitmap.
  bool IsLoading() override;
  virtual WMDataImagePrimitive& operator=(const WMDataImagePrimitive& other);

  // Drops the bitmap (withdrawing a pending load), so the primitive counts
  // as loading again.
  void ResetBitmapData();

  // The end of a load started by `Initialise`: applies the transparency
  // override of KEST_WATERMARK_OVERRIDE_TRANSPARENCY, keeps `image` as the
  // bitmap and tells the page, whether the load succeeded or not.
  void OnImageLoaded(const kcore::SmartPtr<kestk::Image>& image);

  const std::string& GetImage() const { return image_; }
  const kgeom::DPoint2D& GetBaseOffset() const { return base_offset_; }
  const kgeom::DVec2& GetDeltaSize() const { return delta_size_; }
  bool GetUseDeltaX() const { return use_delta_x_; }
  bool GetUseDeltaY() const { return use_delta_y_; }
  bool IsIsotropic() const { return isotropic_; }
  EMergeMode GetMergeMode() const { return merge_mode_; }
  const kcore::SmartPtr<kestk::Image>& GetBitmap() const { return bitmap_; }

  // A new reference drops the bitmap.
  void SetImage(const std::string& reference);
  void SetBaseOffset(const kgeom::DPoint2D& p) { base_offset_ = p; }
  void SetDeltaSize(const kgeom::DVec2& d) { delta_size_ = d; }
  void SetUseDeltaX(bool b) { use_delta_x_ = b; }
  void SetUseDeltaY(bool b) { use_delta_y_ = b; }
  void SetIsotropic(bool b) { isotropic_ = b; }
  void SetMergeMode(EMergeMode m) { merge_mode_ = m; }

 protected:
  void _InitVariables();

 private:
  friend struct keyfields::Access;
  // Calls visit(key, &field) for the field that holds each key
  // (key_fields.h).
  template <class Visit>
  static void VisitKeyFields(Visit&& visit);

  // Drops the bitmap and withdraws a pending load.
  void DropBitmap();
  // Makes the loaded `image` translucent with `alpha`
  // (SetImageTransparency). When another image primitive of the page holds
  // the same picture (the same URL) made translucent with the same alpha,
  // `image` takes its pixels instead, so that a picture used many times is
  // not copied for each use.
  void ApplyTransparency(const kcore::SmartPtr<kestk::Image>& image,
                         float alpha);

  // Set from the key table by Reset.
  std::string image_;
  kgeom::DPoint2D base_offset_;
  kgeom::DVec2 delta_size_;
  bool use_delta_x_{};
  bool use_delta_y_{};
  bool isotropic_{};
  EMergeMode merge_mode_{};
  kcore::SmartPtr<kestk::Image> bitmap_;
  // The load under way, detached when the primitive lets go of it.
  kcore::SmartPtr<ImageLoaderEvent> pending_load_;
  // The alpha byte the bitmap was made translucent with; -1 when it was
  // not.
  int translucent_alpha_ = -1;
};

// Rebuilds the pixel data of `image` as one 32-bit frame whose alpha is
// `alpha` (0 or below transparent, 1 or above opaque) for every opaque
// pixel, and that fraction of their own alpha for the others. Only the
// first frame survives. Nothing changes when the image has no pixel data or
// no frame.
void SetImageTransparency(const kcore::SmartPtr<kestk::Image>& image,
                          float alpha);

}  // namespace watermark

#endif  // WATERMARK_DATA_WM_DATA_IMAGE_PRIMITIVE_H_
