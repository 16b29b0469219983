/*
 * Gives the 3×3 float matrix its rotation, translation, product and point and box transforms, and
 * turns a colour component into a byte. A point is treated as the column vector (x, y, 1), so the
 * product applies the right-hand matrix first.
 */
#include <cmath>

#include "kgeom/color.h"
#include "kgeom/fmat33.h"

namespace kgeom {

FMat33 FMat33::RotationZ(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // Row-major, with the point as a column: a positive angle turns +x towards +y.
  return FMat33(c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

FMat33 FMat33::Translation(float dx, float dy) {
  // The offset sits in the third column, which meets the point's implicit 1.
  return FMat33(1.0f, 0.0f, dx, 0.0f, 1.0f, dy, 0.0f, 0.0f, 1.0f);
}

FMat33 FMat33::operator*(const FMat33& other) const {
  FMat33 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      // Row i of this times column j of other, so (A * B).Transform(p) equals
      // A.Transform(B.Transform(p)).
      for (int k = 0; k < 3; ++k) sum += m_[i][k] * other.m_[k][j];
      r.m_[i][j] = sum;
    }
  }
  return r;
}

FVec2 FMat33::Transform(const FVec2& p) const {
  float x = m_[0][0] * p.x + m_[0][1] * p.y + m_[0][2];
  float y = m_[1][0] * p.x + m_[1][1] * p.y + m_[1][2];
  const float w = m_[2][0] * p.x + m_[2][1] * p.y + m_[2][2];
  // A w of 1 needs no division; a w of 0 leaves x and y undivided.
  if (w != 0.0f && w != 1.0f) {
    x /= w;
    y /= w;
  }
  return FVec2(x, y);
}

FBox2D FMat33::Transform(const FBox2D& box) const {
  FBox2D out;
  if (box.IsEmpty()) return out;
  // All four corners go through the matrix, so a rotated box is bounded whole.
  out.Extend(Transform(FVec2(box.min.x, box.min.y)));
  out.Extend(Transform(FVec2(box.max.x, box.min.y)));
  out.Extend(Transform(FVec2(box.min.x, box.max.y)));
  out.Extend(Transform(FVec2(box.max.x, box.max.y)));
  return out;
}

uint8_t Color::ToByte(float component) {
  const float v = component * 255.0f;
  // Comparisons with NaN are false, so NaN also yields 0.
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 255.0f) return 255;
  // Truncates: 0.999 gives 254.7, stored as 254.
  return static_cast<uint8_t>(v);
}

}  // namespace kgeom
