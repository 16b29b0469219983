#ifndef WATERMARK_DATA_FIND_MODEL_VISITOR_H_
#define WATERMARK_DATA_FIND_MODEL_VISITOR_H_

#include "kestmu/visitor.h"

// Tells what kind of markup model it visits: a primitive's IsCompatible
// lets a model accept one and reads the flag of its own kind.
class FindModelVisitor : public kestmu::Visitor {
 public:
  FindModelVisitor() = default;

  void VisitModelImage(kestmu::ModelImage& model) override;
  void VisitModelText2D(kestmu::ModelText2D& model) override;

  bool FoundText() const { return found_text_; }
  bool FoundImage() const { return found_image_; }

 private:
  bool found_text_ = false;
  bool found_image_ = false;
};

#endif  // WATERMARK_DATA_FIND_MODEL_VISITOR_H_
