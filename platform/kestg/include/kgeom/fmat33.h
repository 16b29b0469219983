#ifndef KGEOM_FMAT33_H_
#define KGEOM_FMAT33_H_

#include "kgeom/geometry.h"

namespace kgeom {

// A 3 x 3 matrix in single precision acting on points of the plane in
// homogeneous coordinates (column vectors: p' = M p). The default matrix
// is the identity.
class FMat33 {
 public:
  constexpr FMat33() = default;
  constexpr FMat33(float m00, float m01, float m02, float m10, float m11,
                   float m12, float m20, float m21, float m22)
      : m_{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

  // A counter-clockwise rotation by `angle` radians about the origin (with
  // y upwards; clockwise on a page whose y runs downwards).
  static FMat33 RotationZ(float angle);
  static FMat33 Translation(float dx, float dy);

  float At(int row, int col) const { return m_[row][col]; }

  // The product this × other: `other` applies first.
  FMat33 operator*(const FMat33& other) const;

  // `p` moved by the matrix.
  FVec2 Transform(const FVec2& p) const;
  // The axis-aligned box around the four corners of `box` after the
  // matrix; an empty box stays empty.
  FBox2D Transform(const FBox2D& box) const;

 private:
  float m_[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};

}  // namespace kgeom

#endif  // KGEOM_FMAT33_H_
