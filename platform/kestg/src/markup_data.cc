/*
 * Turns the model tree set on a MarkupData into drawing primitives for one page. GetPrimitives
 * flattens the visible models with Collect, stable-sorts them by layer and runs a PrimitiveBuilder
 * visitor over each. The builder maps each model's position into device pixels, lays out text
 * against a context and appends text or image items, each optionally followed by a highlight box.
 * When clip_to_page_ is set, the whole run sits between one clip and its end marker.
 */
#include "kestmu/markup_data.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "attrs/text_attr.h"
#include "kcore/text_encoding.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text2d.h"
#include "kestmu/visitor.h"

namespace kestmu {
namespace {

// Containers nested deeper than this are not drawn.
constexpr int kMaxNesting = 64;

// Every visible model under `model`, containers flattened, in container
// order.
void Collect(ModelBase* model, int depth, std::vector<ModelBase*>& out) {
  // A hidden container hides its whole subtree, because the check comes before descending.
  if (model == nullptr || model->IsHidden()) return;
  if (auto* container = dynamic_cast<ModelContainer*>(model)) {
    // The first call passes depth 0, so containers down to depth 63 are expanded, and one at depth
    // 64 is dropped together with all its children.
    if (depth >= kMaxNesting) return;
    for (ModelBase* m = container->GetFirstModel(); m != nullptr;
         m = m->GetNextModel()) {
      Collect(m, depth + 1, out);
    }
    return;
  }
  // Only leaf models are collected; containers themselves never reach the visitor.
  out.push_back(model);
}

// Turns text and image models into primitives for one page.
class PrimitiveBuilder : public Visitor {
 public:
  PrimitiveBuilder(Primitives& primitives,
                   kestcontext::Context2D* layout_context, double page_height,
                   double dpi, bool draw, bool highlight)
      : primitives_(primitives),
        layout_context_(layout_context),
        page_height_(page_height),
        dpi_(dpi),
        draw_(draw),
        highlight_(highlight) {}

  void VisitModelText2D(ModelText2D& model) override {
    // Text cannot be measured without a context, so it is skipped; GetPrimitives passes null only
    // when it could not create a measuring context.
    if (layout_context_ == nullptr) return;
    kgeom::DPoint2D at;
    const kgeom::DPoint3D& pos = model.GetLocation().GetPos();
    if (!ToDevice(model, pos.x, pos.y, at)) return;
    kcore::SmartPtr<attrs::TextAttr> font = model.GetFont();
    // A model without a font gets a default TextAttr, so every later font query has an object.
    if (font == nullptr) font = new attrs::TextAttr();
    const int representation =
        kestfont::TrivialTextLayout::kFaceAntialiased |
        (font->IsHollow() ? kestfont::TrivialTextLayout::kFaceOutline
                          : kestfont::TrivialTextLayout::kFaceFilled);
    auto layout = std::make_unique<kestfont::TrivialTextLayout>(
        kcore::Utf8ToWideStr(model.GetText()),
        kestfont::FontLib::Instance().GetFontFace(
            font->GetFontName(), font->IsItalic(), font->IsBold()),
        font->GetSizeInPoints(), font->GetColor(),
        static_cast<int>(model.GetColumnAlignment()),
        kestfont::TrivialTextLayout::kAnchorCenter, representation, true, true);
    layout->SetUnderline(font->IsUnderline());
    layout->SetStrikeout(font->IsStrikeout());
    // Text whose layout comes out empty adds nothing, so no highlight follows it.
    if (layout->LayoutText(layout_context_).IsEmpty()) return;
    // The count is taken before adding so that Highlight can tell whether an item was appended,
    // since AddText can refuse an empty layout.
    const size_t before = primitives_.GetCount();
    primitives_.AddText(std::move(layout), at, font->GetAngle(),
                        kcore::SmartPtr<ModelBase>(&model), draw_);
    Highlight(before);
  }

  void VisitModelImage(ModelImage& model) override {
    const kcore::SmartPtr<kestimg::Image>& image = model.GetImage();
    if (image == nullptr || model.GetWidth() < 1 || model.GetHeight() < 1)
      return;
    const kcore::SmartPtr<kestimg::Frame> frame =
        image->GetFrame(model.GetFrameIndex());
    if (frame == nullptr || frame->IsEmpty()) return;
    kgeom::DPoint2D center;
    if (!ToDevice(model, model.GetCenterX(), model.GetCenterY(), center))
      return;
    double half_w = 0.5 * model.GetWidth();
    double half_h = 0.5 * model.GetHeight();
    // In point space the size is in points. For example, a width of 144 at 144 dpi gives half_w =
    // 72 * 2 = 144 pixels; the other spaces take the size as pixels.
    if (model.GetCoordinateSpace() == kSpacePointsUp) {
      half_w *= dpi_ / 72.0;
      half_h *= dpi_ / 72.0;
    }
    // The shifts take bits 16, 8, 0 and 24 of the packed colour, in that order, as the four bytes
    // given to FromBytes.
    const uint32_t argb = model.GetModulateColor();
    kestcontext::Context2D::ImageStyle style;
    style.smooth = model.IsSmooth();
    style.tint = kgeom::Color::FromBytes(
        static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
        static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24));
    style.frame = model.GetFrameIndex();
    const size_t before = primitives_.GetCount();
    primitives_.AddImage(image,
                         kgeom::DBox2D(center.x - half_w, center.y - half_h,
                                       center.x + half_w, center.y + half_h),
                         style, kcore::SmartPtr<ModelBase>(&model), draw_);
    Highlight(before);
  }

 private:
  // Maps a point of the model's coordinate space to device pixels; false
  // for a space the platform does not know.
  bool ToDevice(const ModelBase& model, double x, double y,
                kgeom::DPoint2D& out) const {
    // The two up spaces flip y against the page height. For example, with 144 dpi and a page
    // height of 1100, the point (10, 20) in point space maps to (20, 1100 - 40) = (20, 1060).
    switch (model.GetCoordinateSpace()) {
      case kSpaceDeviceDown:
        out = kgeom::DPoint2D(x, y);
        return true;
      case kSpacePointsUp:
        out = kgeom::DPoint2D(x * dpi_ / 72.0, page_height_ - y * dpi_ / 72.0);
        return true;
      case kSpaceDevicePixelsUp:
        out = kgeom::DPoint2D(x, page_height_ - y);
        return true;
      default:
        return false;
    }
  }

  // Adds an outline over the bounds that Primitives reports from index `before`, which covers only
  // the item that was just added.
  void Highlight(size_t before) {
    if (highlight_ && primitives_.GetCount() > before) {
      primitives_.AddHighlight(primitives_.GetBounds(before));
    }
  }

  Primitives& primitives_;
  // May be null; text is then skipped.
  kestcontext::Context2D* const layout_context_;
  const double page_height_;
  const double dpi_;
  const bool draw_;
  const bool highlight_;
};

}  // namespace

MarkupData::MarkupData() = default;
MarkupData::~MarkupData() = default;

void MarkupData::SetModelBase(ModelBase* model) { model_ = model; }

void MarkupData::GetPrimitives(Primitives& primitives,
                               const kgeom::Pipeline& pipeline,
                               kestcontext::Context2D* context, int mode) {
  // Without a model nothing is added, not even the clip.
  if (model_ == nullptr) return;
  unsigned page_width = 0;
  unsigned page_height = 0;
  pipeline.GetPageSize(page_width, page_height);
  const bool hit_test = (mode & kModeHitTest) != 0;
  const bool print = (mode & kModePrint) != 0;
  // Highlights are only for on-screen drawing and never appear when printing or hit testing.
  const bool highlight = (mode & kModeHighlight) != 0 && !print && !hit_test;

  // Owns a measuring context only when the caller gives none; it must stay alive until the layouts
  // have been measured against it below.
  std::unique_ptr<kestcontext::Context2D> measuring;
  kestcontext::Context2D* layout_context = context;
  if (layout_context == nullptr) {
    measuring =
        kestcontext::Context2D::CreateMeasuring(pipeline.GetResolution());
    layout_context = measuring.get();
  }
  // The resolution is taken from the layout context so that measuring and placement agree; the
  // pipeline's is used only when no context exists.
  const double dpi = layout_context != nullptr ? layout_context->GetResolution()
                                               : pipeline.GetResolution();

  std::vector<ModelBase*> models;
  Collect(model_.Get(), 0, models);
  // A stable sort keeps tree order within a layer, and lower layers come first. Render draws in
  // this order and HitTest keeps the last match, so later items are on top.
  std::stable_sort(models.begin(), models.end(),
                   [](const ModelBase* a, const ModelBase* b) {
                     return a->GetLayer() < b->GetLayer();
                   });

  if (clip_to_page_)
    primitives.BeginClip(kgeom::DBox2D(0, 0, page_width, page_height));
  // In hit-test mode items are recorded with draw false: HitTest still finds them, but Render does
  // not paint them.
  PrimitiveBuilder builder(primitives, layout_context, page_height, dpi,
                           !hit_test, highlight);
  for (ModelBase* m : models) m->AcceptVisitor(builder);
  if (clip_to_page_) primitives.EndClip();
}

}  // namespace kestmu
