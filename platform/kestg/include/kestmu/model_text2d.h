#ifndef KESTMU_MODEL_TEXT2D_H_
#define KESTMU_MODEL_TEXT2D_H_

#include "attrs/column_alignment.h"
#include "kestmu/location.h"
#include "kestmu/model_text.h"

namespace kestmu {

// A text on the page. Its location is the centre of the text block: the
// box of all its lines after the font's rotation about that centre. The
// lines are aligned inside the block by the column alignment. The font's
// size, style, colour, angle and fill mode (hollow draws outlines only)
// apply as TextAttr describes them.
class ModelText2D : public ModelText {
 public:
  // An empty text at the origin, aligned left, with no font.
  ModelText2D();
  ~ModelText2D() override;

  // Calls visitor.VisitModelText2D(*this).
  void AcceptVisitor(Visitor& visitor) override;

  attrs::ColumnAlignment GetColumnAlignment() const { return alignment_; }
  void SetColumnAlignment(attrs::ColumnAlignment alignment) {
    alignment_ = alignment;
  }

  // The centre of the text block, in the model's coordinate space.
  Location& GetLocation() { return location_; }
  const Location& GetLocation() const { return location_; }

 private:
  attrs::ColumnAlignment alignment_ = attrs::kColumnAlignLeft;
  Location location_;
};

}  // namespace kestmu

#endif  // KESTMU_MODEL_TEXT2D_H_
