#ifndef KESTMU_PRIMITIVES_H_
#define KESTMU_PRIMITIVES_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "kcore/smart_ptr.h"
#include "kestcontext/context2d.h"
#include "kestfont/trivial_text_layout.h"
#include "kestimg/image.h"
#include "kestmu/model_base.h"
#include "kgeom/color.h"
#include "kgeom/geometry.h"

namespace kestmu {

// The modes of MarkupData::GetPrimitives: bits saying what the primitives
// are for. A mode with none of kModePrint, kModeHitTest and kModeScreen is
// taken as a screen draw.
enum PrimitivesMode : int {
  // The markup is selected: each model's bounds are also framed in the
  // highlight colour. Has no effect with kModePrint (selection is never
  // printed) or kModeHitTest.
  kModeHighlight = 1,
  // Drawing for paper.
  kModePrint = 2,
  // Finding what lies under a point: the primitives are placed and
  // measured, and Render draws none of them.
  kModeHitTest = 4,
  // Drawing on screen.
  kModeScreen = 8,
};

// The colour of highlight frames.
inline constexpr kgeom::Color kHighlightColor{0.0f, 0.47f, 0.84f, 1.0f};

// The drawing primitives of one draw: texts laid out and images placed in
// device pixels (y downwards) of one page, in drawing order, each with its
// bounds and the model it shows. Markups add to it through
// MarkupData::GetPrimitives; the viewer then renders it through a
// Context2D, or hit-tests it.
//
// Holds counted references to the models and images it shows, so they stay
// alive with it. Not thread-safe: one thread at a time, which need not be
// the thread that made it.
class Primitives {
 public:
  enum class Kind {
    kText,
    kImage,
    kHighlight,  // a frame around another primitive's bounds
    kClip,       // limits what follows, up to the matching kEndClip
    kEndClip,
  };

  Primitives();
  ~Primitives();
  Primitives(const Primitives&) = delete;
  Primitives& operator=(const Primitives&) = delete;

  // Drops every primitive.
  void Clear();

  size_t GetCount() const { return items_.size(); }
  Kind GetKind(size_t i) const { return items_[i].kind; }
  // The axis-aligned bounds in device pixels of primitive `i` (for a text,
  // of its block after rotation; for a clip, the clip).
  const kgeom::DBox2D& GetBounds(size_t i) const { return items_[i].bounds; }
  // The model primitive `i` shows, or null (highlights and clips).
  ModelBase* GetModel(size_t i) const { return items_[i].model.Get(); }
  // The anchor position and the rotation of text `i`.
  const kgeom::DPoint2D& GetPosition(size_t i) const {
    return items_[i].position;
  }
  float GetAngle(size_t i) const { return items_[i].angle; }
  // The layout of text `i`, or null for another kind.
  const kestfont::TrivialTextLayout* GetLayout(size_t i) const {
    return items_[i].layout.get();
  }

  // A text drawn with `layout` (already laid out) with its anchor at
  // `position`, rotated by `angle` radians counter-clockwise on the page.
  // Ignored when the layout's box is empty. With `draw` false it is kept
  // for hit tests only.
  void AddText(std::unique_ptr<kestfont::TrivialTextLayout> layout,
               const kgeom::DPoint2D& position, float angle,
               const kcore::SmartPtr<ModelBase>& model, bool draw = true);
  // An image drawn into `rect` in `style`. Ignored for a null image.
  void AddImage(const kcore::SmartPtr<kestimg::Image>& image,
                const kgeom::DBox2D& rect,
                const kestcontext::Context2D::ImageStyle& style,
                const kcore::SmartPtr<ModelBase>& model, bool draw = true);
  void AddHighlight(const kgeom::DBox2D& rect);
  // Limits the primitives added until the matching EndClip to `rect`.
  void BeginClip(const kgeom::DBox2D& rect);
  void EndClip();

  // Draws every primitive that is meant to be drawn, in order, through
  // `context`; unbalanced clips are closed at the end. Returns the number of
  // texts and images that painted something. A text laid out at another
  // resolution than the context's is laid out again for it (its bounds here
  // stay those of the first layout).
  size_t Render(kestcontext::Context2D& context);

  // The model of the last-drawn text or image whose bounds hold `point`
  // (device pixels) and lie inside the clips around it, or null.
  ModelBase* HitTest(const kgeom::DPoint2D& point) const;

 private:
  struct Item {
    Kind kind = Kind::kText;
    kgeom::DBox2D bounds;
    kcore::SmartPtr<ModelBase> model;
    bool draw = true;
    // kText
    std::unique_ptr<kestfont::TrivialTextLayout> layout;
    kgeom::DPoint2D position;
    float angle = 0.0f;
    // kImage
    kcore::SmartPtr<kestimg::Image> image;
    kestcontext::Context2D::ImageStyle style;
  };

  std::vector<Item> items_;
};

}  // namespace kestmu

#endif  // KESTMU_PRIMITIVES_H_
