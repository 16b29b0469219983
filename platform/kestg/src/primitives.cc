/*
 * Records a page's drawing as an ordered list of items: text, images, highlight boxes and clip
 * begin and end markers. Render replays the list on a Context2D, and HitTest scans it for the
 * model under a point. Text and image items store axis-aligned bounds computed when they are
 * added. Render ignores extra end markers and pops any clips still open at the end. HitTest
 * ignores items while any open clip misses the point.
 */
#include "kestmu/primitives.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestmu {
namespace {

constexpr double kHighlightWidth = 2.0;

// Box corners may come in either order, so the box is normalised first; the edges count as inside.
bool Contains(const kgeom::DBox2D& box, const kgeom::DPoint2D& p) {
  const double x0 = std::min(box.p0.x, box.p1.x);
  const double x1 = std::max(box.p0.x, box.p1.x);
  const double y0 = std::min(box.p0.y, box.p1.y);
  const double y1 = std::max(box.p0.y, box.p1.y);
  return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

}  // namespace

Primitives::Primitives() = default;
Primitives::~Primitives() = default;

void Primitives::Clear() { items_.clear(); }

void Primitives::AddText(std::unique_ptr<kestfont::TrivialTextLayout> layout,
                         const kgeom::DPoint2D& position, float angle,
                         const kcore::SmartPtr<ModelBase>& model, bool draw) {
  // An empty layout adds nothing, so a caller comparing counts sees no change.
  if (layout == nullptr || layout->GetBox().IsEmpty()) return;
  const kgeom::FBox2D& box = layout->GetBox();
  // The block's corners turned as DrawText turns them (counter-clockwise on
  // a page whose y runs downwards).
  const double c = std::cos(static_cast<double>(angle));
  const double s = std::sin(static_cast<double>(angle));
  kgeom::DBox2D bounds(position.x, position.y, position.x, position.y);
  bool first = true;
  for (const double x :
       {static_cast<double>(box.min.x), static_cast<double>(box.max.x)}) {
    for (const double y :
         {static_cast<double>(box.min.y), static_cast<double>(box.max.y)}) {
      // The corners are rotated about `position` by `angle`, in radians. For example, at pi/2 from
      // (100, 100) a box from (0, -10) to (50, 0) gives dx = 100 + y and dy = 100 - x, so the
      // bounds run from (90, 50) to (100, 100).
      const double dx = position.x + x * c + y * s;
      const double dy = position.y - x * s + y * c;
      // The first corner replaces the placeholder, so the box never has to include `position`
      // itself.
      if (first) {
        bounds = kgeom::DBox2D(dx, dy, dx, dy);
        first = false;
      }
      bounds.p0.x = std::min(bounds.p0.x, dx);
      bounds.p0.y = std::min(bounds.p0.y, dy);
      bounds.p1.x = std::max(bounds.p1.x, dx);
      bounds.p1.y = std::max(bounds.p1.y, dy);
    }
  }
  Item item;
  item.kind = Kind::kText;
  item.bounds = bounds;
  item.model = model;
  item.draw = draw;
  item.layout = std::move(layout);
  item.position = position;
  item.angle = angle;
  items_.push_back(std::move(item));
}

void Primitives::AddImage(const kcore::SmartPtr<kestimg::Image>& image,
                          const kgeom::DBox2D& rect,
                          const kestcontext::Context2D::ImageStyle& style,
                          const kcore::SmartPtr<ModelBase>& model, bool draw) {
  if (image == nullptr) return;
  Item item;
  item.kind = Kind::kImage;
  // The bounds are normalised so that p0 is the minimum corner, which Render passes to DrawImage
  // as the destination.
  item.bounds = kgeom::DBox2D(
      std::min(rect.p0.x, rect.p1.x), std::min(rect.p0.y, rect.p1.y),
      std::max(rect.p0.x, rect.p1.x), std::max(rect.p0.y, rect.p1.y));
  item.model = model;
  item.draw = draw;
  item.image = image;
  item.style = style;
  items_.push_back(std::move(item));
}

// A highlight carries no model, so HitTest never returns it.
void Primitives::AddHighlight(const kgeom::DBox2D& rect) {
  Item item;
  item.kind = Kind::kHighlight;
  item.bounds = rect;
  items_.push_back(std::move(item));
}

void Primitives::BeginClip(const kgeom::DBox2D& rect) {
  Item item;
  item.kind = Kind::kClip;
  item.bounds = rect;
  items_.push_back(std::move(item));
}

void Primitives::EndClip() {
  Item item;
  item.kind = Kind::kEndClip;
  items_.push_back(std::move(item));
}

// Counts only text and image items that are marked to draw and that the context reports as drawn;
// highlights are not counted.
size_t Primitives::Render(kestcontext::Context2D& context) {
  size_t painted = 0;
  int open_clips = 0;
  for (Item& item : items_) {
    switch (item.kind) {
      case Kind::kClip:
        context.PushClip(item.bounds);
        ++open_clips;
        break;
      case Kind::kEndClip:
        // An unmatched end marker is ignored, so the context's clip stack is never popped below
        // what this list pushed.
        if (open_clips > 0) {
          context.PopClip();
          --open_clips;
        }
        break;
      case Kind::kText:
        if (item.draw &&
            context.DrawText(*item.layout, item.position, item.angle))
          ++painted;
        break;
      case Kind::kImage:
        if (item.draw &&
            context.DrawImage(*item.image, item.bounds, item.style))
          ++painted;
        break;
      case Kind::kHighlight:
        context.StrokeRectangle(item.bounds, kHighlightColor, kHighlightWidth);
        break;
    }
  }
  for (; open_clips > 0; --open_clips) context.PopClip();
  return painted;
}

// The last matching item wins, which is the topmost one as Render draws them; items recorded with
// draw false still count.
ModelBase* Primitives::HitTest(const kgeom::DPoint2D& point) const {
  ModelBase* hit = nullptr;
  // Clips that do not hold the point, among those open now.
  std::vector<bool> clips;
  // Counts the open clips that miss the point, and an item is hit only while this is zero. For
  // example, inside a clip that holds the point, a nested clip that misses it raises the count to
  // 1 until its end marker.
  size_t missed = 0;
  for (const Item& item : items_) {
    switch (item.kind) {
      case Kind::kClip: {
        const bool in = Contains(item.bounds, point);
        clips.push_back(in);
        if (!in) ++missed;
        break;
      }
      case Kind::kEndClip:
        if (!clips.empty()) {
          if (!clips.back()) --missed;
          clips.pop_back();
        }
        break;
      case Kind::kText:
      case Kind::kImage:
        if (missed == 0 && Contains(item.bounds, point)) hit = item.model.Get();
        break;
      case Kind::kHighlight:
        break;
    }
  }
  return hit;
}

}  // namespace kestmu
