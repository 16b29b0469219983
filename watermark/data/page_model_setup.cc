// One model per primitive of a page in the markup's container, set up for
// the current draw.

#include "kestmu/model_base.h"
#include "kestmu/model_container.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_primitive.h"

namespace watermark {

bool WMDataPage::SetupModels(WMSetupInfo& setup, WMDataGlobal& global,
                             kestmu::ModelContainer& container) {
  // Keep the leading models that still fit their primitives.
  size_t kept = 0;
  kestmu::ModelBase* model = container.GetFirstModel();
  for (WMDataPrimitive* p : primitives_) {
    if (model == nullptr || !p->IsCompatible(*model)) break;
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
  for (size_t i = kept; i < primitives_.size(); ++i) {
    kestmu::ModelBase* created = primitives_[i]->CreateModel();
    if (created != nullptr && !container.AddTail(created)) delete created;
  }
  bool all_set_up = true;
  model = container.GetFirstModel();
  for (WMDataPrimitive* p : primitives_) {
    if (model == nullptr) break;
    if (!p->SetupModel(*model, setup, global)) all_set_up = false;
    model = model->GetNextModel();
  }
  return all_set_up;
}

}  // namespace watermark
