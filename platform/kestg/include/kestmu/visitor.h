#ifndef KESTMU_VISITOR_H_
#define KESTMU_VISITOR_H_

namespace kestmu {

class ModelContainer;
class ModelImage;
class ModelText2D;

// Operations on markup models by their kind: a model's AcceptVisitor calls
// the visit of its own kind with itself. Every visit does nothing unless a
// subclass overrides it, so a visitor names only the kinds it cares about.
// Visiting a container does not visit the models inside it
// (ModelContainer::VisitModels does).
class Visitor {
 public:
  virtual ~Visitor();

  virtual void VisitModelContainer(ModelContainer& model);
  virtual void VisitModelImage(ModelImage& model);
  virtual void VisitModelText2D(ModelText2D& model);
};

}  // namespace kestmu

#endif  // KESTMU_VISITOR_H_
