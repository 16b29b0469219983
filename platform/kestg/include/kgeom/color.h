#ifndef KGEOM_COLOR_H_
#define KGEOM_COLOR_H_

#include <cstdint>

namespace kgeom {

// A colour with alpha: four components from 0.0 to 1.0 in single precision.
// A colour made from bytes stores byte / 255, which gives the same byte back
// through `ToByte`.
class Color {
 public:
  // Opaque black.
  constexpr Color() = default;
  constexpr Color(float r, float g, float b, float a = 1.0f)
      : r_(r), g_(g), b_(b), a_(a) {}

  static constexpr Color FromBytes(uint8_t r, uint8_t g, uint8_t b,
                                   uint8_t a = 255) {
    return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  }

  constexpr float GetRed() const { return r_; }
  constexpr float GetGreen() const { return g_; }
  constexpr float GetBlue() const { return b_; }
  constexpr float GetAlpha() const { return a_; }

  // A component as a byte: component × 255 in single precision, truncated
  // toward zero, and kept within 0..255.
  static uint8_t ToByte(float component);
  uint8_t GetRedByte() const { return ToByte(r_); }
  uint8_t GetGreenByte() const { return ToByte(g_); }
  uint8_t GetBlueByte() const { return ToByte(b_); }
  uint8_t GetAlphaByte() const { return ToByte(a_); }

  friend constexpr bool operator==(const Color& x, const Color& y) {
    return x.r_ == y.r_ && x.g_ == y.g_ && x.b_ == y.b_ && x.a_ == y.a_;
  }
  friend constexpr bool operator!=(const Color& x, const Color& y) {
    return !(x == y);
  }

 private:
  float r_ = 0.0f;
  float g_ = 0.0f;
  float b_ = 0.0f;
  float a_ = 1.0f;
};

}  // namespace kgeom

#endif  // KGEOM_COLOR_H_
