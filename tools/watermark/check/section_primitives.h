#ifndef TOOLS_WATERMARK_CHECK_SECTION_PRIMITIVES_H_
#define TOOLS_WATERMARK_CHECK_SECTION_PRIMITIVES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/watermark/lint/located_ini.h"

namespace wmtool {

// The primitives of one page section as the definition writes them, in
// the component's page order (the order of the markup's models).
struct SectionPrimitives {
  std::string section;
  std::vector<std::string> names;      // "text1", "image2"
  std::vector<int64_t> lines;          // the line of each one's text/image key
  std::vector<int64_t> font_lines;     // the line of each text's font key, or 0
  std::vector<std::string> font_keys;  // each text's font key ("font1")
};

SectionPrimitives FindSectionPrimitives(const LocatedIni& ini,
                                        const std::string& section);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CHECK_SECTION_PRIMITIVES_H_
