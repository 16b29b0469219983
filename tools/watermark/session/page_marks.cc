/*
 * Turns a markup's drawn primitives into page marks. LayOutMarks has the markup fill the caller's
 * Primitives, using the pipeline, a measuring context at the page's dpi and the print or screen
 * mode that match the medium. It then keeps only the text and image primitives whose model is
 * found, by a walk of the markup's model container. A text mark borrows its layout from the
 * Primitives and copies the layout box's corners into a DBox2D, together with the primitive's
 * anchor and angle. An image mark takes the primitive's bounds.
 */
#include "tools/watermark/session/page_marks.h"

#include <cstdint>
#include <memory>

#include "kestcontext/context2d.h"
#include "kestmu/model_base.h"
#include "kestmu/model_container.h"

namespace wmtool {
namespace {

// The position of `model` in the container of `content`; SIZE_MAX when it
// is not one of its models.
size_t ModelPosition(const kestmu::MarkupData& content,
                     const kestmu::ModelBase* model) {
  // Without a model container no model has a position, so LayOutMarks drops every primitive.
  const auto* container =
      dynamic_cast<const kestmu::ModelContainer*>(content.GetModelBase());
  if (container == nullptr) return SIZE_MAX;
  size_t position = 0;
  // Positions count from 0 in list order, so the third model gives 2.
  for (const kestmu::ModelBase* m = container->GetFirstModel(); m != nullptr;
       m = m->GetNextModel(), ++position) {
    if (m == model) return position;
  }
  return SIZE_MAX;
}

}  // namespace

std::vector<PageMark> LayOutMarks(kestmu::MarkupData& content,
                                  const kestk::PageSetup& page,
                                  kestk::RenderMedium medium,
                                  kestmu::Primitives* primitives) {
  const kgeom::Pipeline pipeline = kestk::MakePipeline(page, medium);
  const std::unique_ptr<kestcontext::Context2D> measuring =
      kestcontext::Context2D::CreateMeasuring(page.dpi);
  content.GetPrimitives(*primitives, pipeline, measuring.get(),
                        medium == kestk::RenderMedium::kPaper
                            ? kestmu::kModePrint
                            : kestmu::kModeScreen);
  std::vector<PageMark> marks;
  for (size_t i = 0; i < primitives->GetCount(); ++i) {
    const kestmu::Primitives::Kind kind = primitives->GetKind(i);
    if (kind != kestmu::Primitives::Kind::kText &&
        kind != kestmu::Primitives::Kind::kImage) {
      continue;
    }
    PageMark mark;
    mark.model = ModelPosition(content, primitives->GetModel(i));
    // A primitive whose model is not in the container is skipped rather than given a made-up
    // position.
    if (mark.model == SIZE_MAX) continue;
    mark.is_text = kind == kestmu::Primitives::Kind::kText;
    if (mark.is_text) {
      mark.layout = primitives->GetLayout(i);
      const kgeom::FBox2D& box = mark.layout->GetBox();
      mark.box.box = kgeom::DBox2D(box.min.x, box.min.y, box.max.x, box.max.y);
      mark.box.anchor = primitives->GetPosition(i);
      mark.box.angle = primitives->GetAngle(i);
    } else {
      mark.box.box = primitives->GetBounds(i);
    }
    marks.push_back(mark);
  }
  return marks;
}

}  // namespace wmtool
