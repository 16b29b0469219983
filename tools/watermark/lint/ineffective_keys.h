#ifndef TOOLS_WATERMARK_LINT_INEFFECTIVE_KEYS_H_
#define TOOLS_WATERMARK_LINT_INEFFECTIVE_KEYS_H_

#include <map>
#include <string>

#include "tools/watermark/lint/finding_list.h"
#include "tools/watermark/lint/located_ini.h"

namespace wmtool {

// Keys and texts that the component reads as written but that change
// nothing on the page, in view section `section`, whose text and image
// primitives are `texts` and `images` (by index, each its "text"/"image"
// entry). `version` is the definition's version. Each finding is at the
// line of the key that has no effect:
// - "angle" + N while the text is not diagonal ("diagonal" + N not exactly
//   "true", and, in version 1, no "escapement" + N that makes it so);
// - "filltype" + N naming a fill other than "none" and "hollow": only
//   "hollow" reaches the drawing, every other fill draws the text filled;
// - "merge" + N of "and", "or" or "xor": pictures are always laid over the
//   page as with "copy";
// - on a page whose views show no model instance (drawing, image,
//   document, ecad: only a drawing made from a 3D model has one), the
//   property references ("<Part Number>") and "{rootcompname}",
//   "{compname}" and "{comppath}" of a text, which stay as written.
void CheckIneffectiveKeys(const LocatedIni& ini, const std::string& section,
                          int version,
                          const std::map<int, const LocatedEntry*>& texts,
                          const std::map<int, const LocatedEntry*>& images,
                          FindingList* out);

// Byte-order marks (EF BB BF) anywhere but at the very start of `bytes`:
// the reader skips only that one, and any other becomes part of the
// header, key or value it stands in. One finding per line that holds any,
// at that line (lines counted as the component's reader counts them).
void CheckByteOrderMarks(const std::string& bytes, FindingList* out);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_INEFFECTIVE_KEYS_H_
