#ifndef KGEOM_GEOMETRY_H_
#define KGEOM_GEOMETRY_H_

namespace kgeom {

// A point of the plane, in double precision.
struct DPoint2D {
  double x = 0.0;
  double y = 0.0;

  constexpr DPoint2D() = default;
  constexpr DPoint2D(double x_in, double y_in) : x(x_in), y(y_in) {}

  friend constexpr bool operator==(const DPoint2D& a, const DPoint2D& b) {
    return a.x == b.x && a.y == b.y;
  }
  friend constexpr bool operator!=(const DPoint2D& a, const DPoint2D& b) {
    return !(a == b);
  }
};

// A displacement or a size of the plane, in double precision.
struct DVec2 {
  static const DVec2 ZERO;

  double x = 0.0;
  double y = 0.0;

  constexpr DVec2() = default;
  constexpr DVec2(double x_in, double y_in) : x(x_in), y(y_in) {}

  friend constexpr bool operator==(const DVec2& a, const DVec2& b) {
    return a.x == b.x && a.y == b.y;
  }
  friend constexpr bool operator!=(const DVec2& a, const DVec2& b) {
    return !(a == b);
  }
};

inline constexpr DVec2 DVec2::ZERO{0.0, 0.0};

// A box given by two corners, in double precision. The corners are kept
// exactly as given, in their order, and are not sorted: a box may be used to
// carry four independent numbers (page margins, for one).
struct DBox2D {
  DPoint2D p0;  // first corner
  DPoint2D p1;  // second corner

  constexpr DBox2D() = default;
  constexpr DBox2D(double x0, double y0, double x1, double y1)
      : p0(x0, y0), p1(x1, y1) {}
  constexpr DBox2D(const DPoint2D& a, const DPoint2D& b) : p0(a), p1(b) {}

  // The second corner minus the first.
  constexpr DVec2 GetSize() const { return DVec2(p1.x - p0.x, p1.y - p0.y); }

  friend constexpr bool operator==(const DBox2D& a, const DBox2D& b) {
    return a.p0 == b.p0 && a.p1 == b.p1;
  }
  friend constexpr bool operator!=(const DBox2D& a, const DBox2D& b) {
    return !(a == b);
  }
};

// A point of space, in double precision.
struct DPoint3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr DPoint3D() = default;
  constexpr DPoint3D(double x_in, double y_in, double z_in)
      : x(x_in), y(y_in), z(z_in) {}

  friend constexpr bool operator==(const DPoint3D& a, const DPoint3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }
  friend constexpr bool operator!=(const DPoint3D& a, const DPoint3D& b) {
    return !(a == b);
  }
};

// A displacement, size or point of the plane, in single precision.
struct FVec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr FVec2() = default;
  constexpr FVec2(float x_in, float y_in) : x(x_in), y(y_in) {}

  friend constexpr bool operator==(const FVec2& a, const FVec2& b) {
    return a.x == b.x && a.y == b.y;
  }
  friend constexpr bool operator!=(const FVec2& a, const FVec2& b) {
    return !(a == b);
  }
};

// An axis-aligned box in single precision, from its minimum to its maximum
// corner. A default box is empty and grows with `Extend`.
struct FBox2D {
  FVec2 min{1.0f, 1.0f};
  FVec2 max{0.0f, 0.0f};

  constexpr FBox2D() = default;
  constexpr FBox2D(float x0, float y0, float x1, float y1)
      : min(x0, y0), max(x1, y1) {}

  // True when nothing has been put into the box.
  constexpr bool IsEmpty() const { return min.x > max.x || min.y > max.y; }

  // Grows the box to hold `p`.
  void Extend(const FVec2& p) {
    if (IsEmpty()) {
      min = max = p;
      return;
    }
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }

  // The width and height; (0, 0) for an empty box.
  constexpr FVec2 GetSize() const {
    return IsEmpty() ? FVec2() : FVec2(max.x - min.x, max.y - min.y);
  }

  friend constexpr bool operator==(const FBox2D& a, const FBox2D& b) {
    return a.min == b.min && a.max == b.max;
  }
  friend constexpr bool operator!=(const FBox2D& a, const FBox2D& b) {
    return !(a == b);
  }
};

}  // namespace kgeom

#endif  // KGEOM_GEOMETRY_H_
