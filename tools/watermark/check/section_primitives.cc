#include "tools/watermark/check/section_primitives.h"

#include "tools/watermark/lint/primitive_index.h"

namespace wmtool {

SectionPrimitives FindSectionPrimitives(const LocatedIni& ini,
                                        const std::string& section) {
  SectionPrimitives found{section, {}, {}, {}};
  for (const FoundPrimitive& p : FindPrimitives(ini, section)) {
    const std::string index = std::to_string(p.index);
    found.names.push_back((p.is_image ? "image" : "text") + index);
    found.lines.push_back(p.entry->line);
    const LocatedEntry* font =
        p.is_image ? nullptr : ini.Find(section, "font" + index);
    found.font_lines.push_back(font != nullptr ? font->line : 0);
  }
  return found;
}

}  // namespace wmtool
