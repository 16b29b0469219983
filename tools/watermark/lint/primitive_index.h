#ifndef TOOLS_WATERMARK_LINT_PRIMITIVE_INDEX_H_
#define TOOLS_WATERMARK_LINT_PRIMITIVE_INDEX_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/watermark/lint/located_ini.h"

namespace wmtool {

// The primitives that the component finds in one view section.

// "numtext" + "numimage" as the component reads them (each 0 when missing
// or not a number): no index above it is looked at.
int64_t IndexBound(const LocatedIni& ini, const std::string& section);

struct FoundPrimitive {
  int index = 0;
  bool is_image = false;
  const LocatedEntry* entry = nullptr;  // the "text"/"image" key
};

// The primitives of `section` in the component's page order: by index
// from 1 to the bound, a text before an image of the same index, each
// present when its "text" + index or "image" + index value is not empty.
// The entries point into `ini`.
std::vector<FoundPrimitive> FindPrimitives(const LocatedIni& ini,
                                           const std::string& section);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_PRIMITIVE_INDEX_H_
