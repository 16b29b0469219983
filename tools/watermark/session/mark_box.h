#ifndef TOOLS_WATERMARK_SESSION_MARK_BOX_H_
#define TOOLS_WATERMARK_SESSION_MARK_BOX_H_

#include <array>
#include <optional>

#include "kgeom/geometry.h"

namespace wmtool {

// The box a mark covers on the page: a rectangle, possibly turned, in
// device pixels with y running downwards.
struct MarkBox {
  // The rectangle before it is turned, relative to `anchor`.
  kgeom::DBox2D box;
  kgeom::DPoint2D anchor;
  // Radians, counter-clockwise as the page is seen, about the anchor.
  double angle = 0.0;

  // The four corners on the page, in order around the rectangle.
  std::array<kgeom::DPoint2D, 4> Corners() const;
  // The smallest upright box around the corners.
  kgeom::DBox2D Bounds() const;
};

// How far a mark reaches past each edge of an upright area (0 where it
// stays inside).
struct Overhang {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  bool Any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

// How far `mark` reaches past the edges of `area` (its corners sorted).
Overhang OverhangOf(const MarkBox& mark, const kgeom::DBox2D& area);

// Whether `mark` has any part inside `area` with a depth over `slack`.
bool Meets(const MarkBox& mark, const kgeom::DBox2D& area, double slack = 0.0);

// When `a` and `b` overlap by more than `slack`, the depth of the overlap:
// the shortest distance one of them would have to move to lie clear of the
// other. Nothing when they do not.
std::optional<double> OverlapDepth(const MarkBox& a, const MarkBox& b,
                                   double slack = 0.0);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_MARK_BOX_H_
