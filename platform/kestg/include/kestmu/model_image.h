#ifndef KESTMU_MODEL_IMAGE_H_
#define KESTMU_MODEL_IMAGE_H_

#include <cstdint>

#include "kcore/smart_ptr.h"
#include "kestimg/image.h"
#include "kestmu/model_base.h"

namespace kestmu {

// A raster image on the page, stretched into the rectangle given by its
// centre, width and height (in the model's coordinate space). Besides the
// image and its rectangle it has:
//   smooth     (8 bits)   non-zero: interpolate when scaling; zero: repeat
//                         or drop pixels (hard edges). Default 1.
//   modulate   (32 bits)  a colour 0xAARRGGBB that multiplies the image:
//                         each colour channel by the matching byte / 255
//                         and the alpha by AA / 255. Default 0xFFFFFFFF,
//                         which leaves the image as it is.
//   frame      (32 bits)  the index of the frame shown; 0, the default, is
//                         the first. A frame the image does not have shows
//                         nothing.
// A model without an image, or with a width or height below 1, shows
// nothing.
class ModelImage : public ModelBase {
 public:
  ModelImage();
  ~ModelImage() override;

  // Calls visitor.VisitModelImage(*this).
  void AcceptVisitor(Visitor& visitor) override;

  // The image, shared with whoever made it. Null shows nothing.
  const kcore::SmartPtr<kestimg::Image>& GetImage() const { return image_; }
  void SetImage(const kcore::SmartPtr<kestimg::Image>& image) {
    image_ = image;
  }

  void SetCenter(int32_t x, int32_t y) {
    center_x_ = x;
    center_y_ = y;
  }
  int32_t GetCenterX() const { return center_x_; }
  int32_t GetCenterY() const { return center_y_; }

  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }

  bool IsSmooth() const { return smooth_ != 0; }
  void SetSmooth(uint8_t smooth) { smooth_ = smooth; }

  uint32_t GetModulateColor() const { return modulate_; }
  void SetModulateColor(uint32_t argb) { modulate_ = argb; }

  uint32_t GetFrameIndex() const { return frame_; }
  void SetFrameIndex(uint32_t index) { frame_ = index; }

 private:
  kcore::SmartPtr<kestimg::Image> image_;
  int32_t center_x_ = 0;
  int32_t center_y_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint8_t smooth_ = 1;
  uint32_t modulate_ = 0xFFFFFFFFu;
  uint32_t frame_ = 0;
};

}  // namespace kestmu

#endif  // KESTMU_MODEL_IMAGE_H_
