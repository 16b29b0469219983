#ifndef KESTMU_MARKUP_DATA_H_
#define KESTMU_MARKUP_DATA_H_

#include <cstdint>

#include "kcore/ref_counted.h"
#include "kcore/smart_ptr.h"
#include "kestcontext/context2d.h"
#include "kestmu/model_base.h"
#include "kestmu/primitives.h"
#include "kgeom/pipeline.h"

namespace kestmu {

// The content of a markup: a model (normally a ModelContainer) that it
// turns into drawing primitives whenever the viewer draws, prints or
// hit-tests the markup. Reference counted. Subclasses may update their
// models in GetPrimitives before calling the base version.
class MarkupData : public kcore::RefCounted {
 public:
  // No model; does not clip to the page.
  MarkupData();

  // The model shown; the markup data keeps a counted reference. Null shows
  // nothing. Replacing it releases the previous one.
  void SetModelBase(ModelBase* model);
  ModelBase* GetModelBase() const { return model_.Get(); }

  // A one-byte flag: when set, everything the content draws is clipped to
  // the page (the pipeline's page size), so nothing reaches a margin or a
  // neighbouring page of the surface. Default false.
  bool GetClipToPage() const { return clip_to_page_ != 0; }
  void SetClipToPage(uint8_t clip) { clip_to_page_ = clip; }

  // Appends to `primitives` the primitives of the model for one draw, in
  // drawing order (models sorted by layer, then in container order;
  // hidden models and what they hold skipped). The page is the pipeline's
  // (GetPageSize); model coordinates map to it as their coordinate space
  // says. Texts are laid out with `context`, or, when it is null, at the
  // pipeline's resolution (no text when that resolution is unusable).
  // `mode` is a combination of PrimitivesMode bits.
  //
  // Sizes are bounded to what can be drawn: font sizes as
  // TrivialTextLayout bounds them, image rectangles by Context2D (any
  // 32-bit rectangle draws correctly, only its part on the page painted).
  virtual void GetPrimitives(Primitives& primitives,
                             const kgeom::Pipeline& pipeline,
                             kestcontext::Context2D* context, int mode);

 protected:
  ~MarkupData() override;

 private:
  kcore::SmartPtr<ModelBase> model_;
  uint8_t clip_to_page_ = 0;
};

}  // namespace kestmu

#endif  // KESTMU_MARKUP_DATA_H_
