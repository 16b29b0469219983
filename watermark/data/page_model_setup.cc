// One model per primitive of a page in the markup's container, set up for
// the current draw.

#include <cstdint>

#include "kestloader/loader.h"
#include "kestmu/model_base.h"
#include "kestmu/model_container.h"
#include "kplat/kest_tracer.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_primitive.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace watermark {
namespace {

const kplat::KestTracer& Tracer() {
  static const kplat::KestTracer kTracer("watermark", "WMData");
  return kTracer;
}

}  // namespace

size_t WMDataPage::DrawnPrimitives() {
  kestloader::LoaderOptions limits;
  if (const kcore::SmartPtr<kestloader::Loader> loader =
          kestloader::Loader::GetLoader()) {
    limits = loader->GetOptions();
  }
  size_t drawn = 0;
  uint64_t text_bytes = 0;
  for (const WMDataPrimitive* p : primitives_) {
    if (drawn == limits.max_draw_marks) break;
    if (p->GetType() == eTextPrimitive) {
      const uint64_t bytes =
          static_cast<const WMDataTextPrimitive*>(p)->GetText().size();
      if (bytes > limits.max_draw_text_bytes - text_bytes) break;
      text_bytes += bytes;
    }
    ++drawn;
  }
  if (drawn < primitives_.size() && !told_drawn_) {
    told_drawn_ = true;
    Tracer()(kplat::kTraceWarning,
             "WMDataPage::SetupModels: only the first %zu of the page's %zu "
             "marks are drawn (max_draw_marks %ju, max_draw_text_bytes %ju)\n",
             drawn, primitives_.size(),
             static_cast<uintmax_t>(limits.max_draw_marks),
             static_cast<uintmax_t>(limits.max_draw_text_bytes));
  }
  return drawn;
}

bool WMDataPage::SetupModels(WMSetupInfo& setup, WMDataGlobal& global,
                             kestmu::ModelContainer& container) {
  // Only the primitives within the draw's limits get a model.
  const size_t drawn = DrawnPrimitives();
  // Keep the leading models that still fit their primitives.
  size_t kept = 0;
  kestmu::ModelBase* model = container.GetFirstModel();
  while (kept < drawn) {
    if (model == nullptr || !primitives_[kept]->IsCompatible(*model)) break;
    ++kept;
    model = model->GetNextModel();
  }
  // Drop every model after them.
  while (model != nullptr) {
    kestmu::ModelBase* next = model->GetNextModel();
    container.Remove(model);
    model = next;
  }
  // New models for the primitives that have none.
  for (size_t i = kept; i < drawn; ++i) {
    kestmu::ModelBase* created = primitives_[i]->CreateModel();
    if (created != nullptr && !container.AddTail(created)) delete created;
  }
  bool all_set_up = true;
  model = container.GetFirstModel();
  for (size_t i = 0; i < drawn && model != nullptr; ++i) {
    if (!primitives_[i]->SetupModel(*model, setup, global)) all_set_up = false;
    model = model->GetNextModel();
  }
  return all_set_up;
}

}  // namespace watermark
