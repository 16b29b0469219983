#ifndef ATTRS_COLUMN_ALIGNMENT_H_
#define ATTRS_COLUMN_ALIGNMENT_H_

namespace attrs {

// How the lines of a multi-line text are aligned inside their block (the
// block is as wide as the widest line). A value outside the three is drawn
// as kColumnAlignLeft.
enum ColumnAlignment : int {
  kColumnAlignLeft = 0,
  kColumnAlignRight = 1,
  kColumnAlignCenter = 2,
};

}  // namespace attrs

#endif  // ATTRS_COLUMN_ALIGNMENT_H_
