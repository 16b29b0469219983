#ifndef KESTMU_MODEL_CONTAINER_H_
#define KESTMU_MODEL_CONTAINER_H_

#include <cstddef>

#include "kestmu/model_base.h"

namespace kestmu {

// An ordered list of models, itself a model (containers nest). The
// container holds one counted reference to each model in it.
class ModelContainer : public ModelBase {
 public:
  // An empty container.
  ModelContainer();
  // Releases every model still in it.
  ~ModelContainer() override;

  // Calls visitor.VisitModelContainer(*this).
  void AcceptVisitor(Visitor& visitor) override;
  // Lets each model in the container, first to last, accept `visitor`. The
  // visitor must not remove models from this container.
  void VisitModels(Visitor& visitor);

  // Appends `model` and takes a reference to it: a model made with `new`
  // and added is owned by the container from then on. Returns false, and
  // takes nothing, for null, for a model that is already in a container
  // (this one included), and for this container or one that holds it
  // (which would make a cycle).
  bool AddTail(ModelBase* model);

  // Takes `model` out of the container and releases the container's
  // reference, which destroys the model when nobody else holds one.
  // Returns false, changing nothing, when the model is not in this
  // container (models in nested containers are not searched).
  bool Remove(ModelBase* model);

  // Removes every model, first to last.
  void RemoveAll();

  // The first and last model, or null when the container is empty; walk
  // on with ModelBase::GetNextModel.
  ModelBase* GetFirstModel() const { return first_; }
  ModelBase* GetLastModel() const { return last_; }
  size_t GetNumModels() const { return count_; }

 private:
  ModelBase* first_ = nullptr;
  ModelBase* last_ = nullptr;
  size_t count_ = 0;
};

}  // namespace kestmu

#endif  // KESTMU_MODEL_CONTAINER_H_
