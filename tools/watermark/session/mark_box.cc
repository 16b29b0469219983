/*
 * Computes where a possibly turned rectangular mark lies on the page and how it relates to other
 * areas. MarkBox::Corners rotates the rectangle about its anchor, Bounds wraps those corners in an
 * upright box, and OverhangOf compares that box with an area's edges. Meets and OverlapDepth both
 * reduce to Depth, a separating-axis test over the corners. Depth gives the smallest overlap of
 * the two shapes, or nothing when they overlap by no more than the slack.
 */
#include "tools/watermark/session/mark_box.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wmtool {
namespace {

using CornerArray = std::array<kgeom::DPoint2D, 4>;

// The extent of `corners` along `axis`.
void Project(const CornerArray& corners, double ax, double ay, double* lo,
             double* hi) {
  *lo = std::numeric_limits<double>::infinity();
  *hi = -*lo;
  for (const kgeom::DPoint2D& p : corners) {
    const double d = p.x * ax + p.y * ay;
    *lo = std::min(*lo, d);
    *hi = std::max(*hi, d);
  }
}

// The separating-axis test of two convex quadrilaterals: the overlap is the
// least overlap of their projections on the edge normals of both.
std::optional<double> Depth(const CornerArray& a, const CornerArray& b,
                            double slack) {
  double depth = std::numeric_limits<double>::infinity();
  for (const CornerArray* shape : {&a, &b}) {
    // Only the edges 0-1 and 1-2 are used, because the opposite sides of a rectangle are parallel
    // and would give the same normals again.
    for (size_t i = 0; i < 2; ++i) {
      const kgeom::DPoint2D& p = (*shape)[i];
      const kgeom::DPoint2D& q = (*shape)[i + 1];
      const double ex = q.x - p.x;
      const double ey = q.y - p.y;
      const double length = std::hypot(ex, ey);
      // A zero-length edge, as in a degenerate box, has no normal and is skipped.
      if (!(length > 0)) continue;
      const double ax = -ey / length;
      const double ay = ex / length;
      double a_lo, a_hi, b_lo, b_hi;
      Project(a, ax, ay, &a_lo, &a_hi);
      Project(b, ax, ay, &b_lo, &b_hi);
      // The overlap on this axis is negative when the projections are apart; the smallest overlap
      // over all axes is the depth.
      depth = std::min(depth, std::min(a_hi, b_hi) - std::max(a_lo, b_lo));
      // A single axis whose overlap is no more than the slack separates the shapes, so the test
      // stops there.
      if (depth <= slack) return std::nullopt;
    }
  }
  // When every edge was skipped, depth is still infinite, and that counts as no overlap.
  if (!std::isfinite(depth)) return std::nullopt;
  return depth;
}

CornerArray CornersOf(const kgeom::DBox2D& area) {
  // Sorting the corners lets a box be given with p0 and p1 in either order.
  const double x0 = std::min(area.p0.x, area.p1.x);
  const double x1 = std::max(area.p0.x, area.p1.x);
  const double y0 = std::min(area.p0.y, area.p1.y);
  const double y1 = std::max(area.p0.y, area.p1.y);
  return {kgeom::DPoint2D(x0, y0), kgeom::DPoint2D(x1, y0),
          kgeom::DPoint2D(x1, y1), kgeom::DPoint2D(x0, y1)};
}

}  // namespace

std::array<kgeom::DPoint2D, 4> MarkBox::Corners() const {
  // Counter-clockwise on a page whose y runs downwards.
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  CornerArray out = CornersOf(box);
  for (kgeom::DPoint2D& p : out) {
    const double u = p.x;
    const double v = p.y;
    // Example: with an angle of π/2 (c 0, s 1), the corner (1, 0) moves to anchor + (0, −1), which
    // is upward on a page whose y runs down.
    p = kgeom::DPoint2D(anchor.x + u * c + v * s, anchor.y - u * s + v * c);
  }
  return out;
}

kgeom::DBox2D MarkBox::Bounds() const {
  const CornerArray corners = Corners();
  kgeom::DBox2D bounds(corners[0], corners[0]);
  for (const kgeom::DPoint2D& p : corners) {
    bounds.p0.x = std::min(bounds.p0.x, p.x);
    bounds.p0.y = std::min(bounds.p0.y, p.y);
    bounds.p1.x = std::max(bounds.p1.x, p.x);
    bounds.p1.y = std::max(bounds.p1.y, p.y);
  }
  return bounds;
}

Overhang OverhangOf(const MarkBox& mark, const kgeom::DBox2D& area) {
  const CornerArray edges = CornersOf(area);
  const kgeom::DBox2D b = mark.Bounds();
  Overhang o;
  // After sorting, edges[0] is the area's top-left corner and edges[2] its bottom-right. Each
  // overhang is how far the bounds pass that edge, or 0 when they stay inside.
  o.left = std::max(0.0, edges[0].x - b.p0.x);
  o.top = std::max(0.0, edges[0].y - b.p0.y);
  o.right = std::max(0.0, b.p1.x - edges[2].x);
  o.bottom = std::max(0.0, b.p1.y - edges[2].y);
  return o;
}

bool Meets(const MarkBox& mark, const kgeom::DBox2D& area, double slack) {
  return Depth(mark.Corners(), CornersOf(area), slack).has_value();
}

std::optional<double> OverlapDepth(const MarkBox& a, const MarkBox& b,
                                   double slack) {
  return Depth(a.Corners(), b.Corners(), slack);
}

}  // namespace wmtool
