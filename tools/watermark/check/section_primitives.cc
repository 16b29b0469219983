/*
 * For each primitive of a page section, in FindPrimitives' order, gathers its key name and line,
 * and for a text the line of its font key.
 */
#include "tools/watermark/check/section_primitives.h"

#include "tools/watermark/lint/primitive_index.h"
#include "watermark/data/definition_keys.h"

namespace wmtool {

SectionPrimitives FindSectionPrimitives(const LocatedIni& ini,
                                        const std::string& section) {
  namespace def = watermark::definition;
  SectionPrimitives found{section, {}, {}, {}, {}};
  for (const FoundPrimitive& p : FindPrimitives(ini, section)) {
    found.names.push_back(
        def::KeyName(p.is_image ? def::kImage : def::kText, p.index));
    found.lines.push_back(p.entry->line);
    const std::string font_key = def::KeyName(def::kFont, p.index);
    // Every primitive gets an entry in all four vectors, with a font line of 0 for images, so one
    // index addresses them all.
    const LocatedEntry* font =
        p.is_image ? nullptr : ini.Find(section, font_key);
    found.font_lines.push_back(font != nullptr ? font->line : 0);
    found.font_keys.push_back(font_key);
  }
  return found;
}

}  // namespace wmtool
