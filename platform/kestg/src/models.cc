/*
 * Builds the model tree, in which a ModelContainer keeps its children in a singly linked list
 * through each child's next_ and container_ fields. The container holds a reference on each child
 * from AddTail until Remove. Each concrete model's AcceptVisitor calls the matching Visitor
 * method. The defaults do nothing, so a visitor overrides only the kinds it handles.
 */
#include "kestmu/model_base.h"
#include "kestmu/model_container.h"
#include "kestmu/model_image.h"
#include "kestmu/model_text.h"
#include "kestmu/model_text2d.h"
#include "kestmu/visitor.h"

namespace kestmu {

Visitor::~Visitor() = default;
void Visitor::VisitModelContainer(ModelContainer&) {}
void Visitor::VisitModelImage(ModelImage&) {}
void Visitor::VisitModelText2D(ModelText2D&) {}

ModelBase::ModelBase() = default;
ModelBase::~ModelBase() = default;

ModelContainer::ModelContainer() = default;

// Releases every child's reference by removing the children one by one from the front.
ModelContainer::~ModelContainer() { RemoveAll(); }

void ModelContainer::AcceptVisitor(Visitor& visitor) {
  visitor.VisitModelContainer(*this);
}

// Visits only the direct children; deeper models are reached only if the visitor's
// VisitModelContainer recurses.
void ModelContainer::VisitModels(Visitor& visitor) {
  for (ModelBase* m = first_; m != nullptr; m = m->next_)
    m->AcceptVisitor(visitor);
}

bool ModelContainer::AddTail(ModelBase* model) {
  // A model can belong to only one container at a time.
  if (model == nullptr || model->container_ != nullptr) return false;
  // Adding this container, or one that holds it, would make a cycle.
  for (const ModelBase* c = this; c != nullptr; c = c->container_) {
    if (c == model) return false;
  }
  model->AddRef();
  model->container_ = this;
  model->next_ = nullptr;
  if (last_ == nullptr) {
    first_ = model;
  } else {
    last_->next_ = model;
  }
  last_ = model;
  ++count_;
  return true;
}

bool ModelContainer::Remove(ModelBase* model) {
  if (model == nullptr || model->container_ != this) return false;
  ModelBase* prev = nullptr;
  // A linear search that ends on `model`, which must be in the list because its container_ is
  // this.
  for (ModelBase* m = first_; m != model; m = m->next_) prev = m;
  if (prev == nullptr) {
    first_ = model->next_;
  } else {
    prev->next_ = model->next_;
  }
  // Removing the tail makes its predecessor the tail, or leaves the list empty when there is none.
  if (last_ == model) last_ = prev;
  --count_;
  model->next_ = nullptr;
  model->container_ = nullptr;
  // The reference is released last, after unlinking, because it may destroy the model.
  model->Release();
  return true;
}

void ModelContainer::RemoveAll() {
  while (first_ != nullptr) Remove(first_);
}

ModelText::ModelText() = default;
ModelText::~ModelText() = default;

ModelText2D::ModelText2D() = default;
ModelText2D::~ModelText2D() = default;
void ModelText2D::AcceptVisitor(Visitor& visitor) {
  visitor.VisitModelText2D(*this);
}

ModelImage::ModelImage() = default;
ModelImage::~ModelImage() = default;
void ModelImage::AcceptVisitor(Visitor& visitor) {
  visitor.VisitModelImage(*this);
}

}  // namespace kestmu
