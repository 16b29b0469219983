/*
 * Each visit sets the found flag for the visited model's kind; nothing here clears it.
 */
#include "watermark/data/find_model_visitor.h"

void FindModelVisitor::VisitModelImage(kestmu::ModelImage& /*model*/) {
  found_image_ = true;
}

void FindModelVisitor::VisitModelText2D(kestmu::ModelText2D& /*model*/) {
  found_text_ = true;
}
