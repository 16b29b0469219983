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
// - a key that changes something only when a flag of its primitive is
//   true (the key table's `only_when`: a text's angle without its diagonal
//   flag), while the flag is not exactly "true" and, in version 1, no
//   legacy key of the primitive makes it so;
// - a name that the key reads but that changes nothing (the key table's
//   `inert_names`: fills but hollow, merge modes but copy);
// - on a shown page whose views show a model instance not always (the
//   section's `model_instance`), the property references ("<Part
//   Number>") and model-instance variables ("{compname}") of a text, which
//   stay as written there.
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
