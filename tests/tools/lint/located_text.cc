/*
 * Rebuilds, from the lint's LocatedIni, the two forms the tests compare with the component: a
 * written store and a page description in the format of testsupport::DescribePage.
 */
#include "tools/lint/located_text.h"

#include "tools/watermark/lint/primitive_index.h"

namespace linttest {

std::string WriteLocated(const wmtool::LocatedIni& ini) {
  std::string out;
  for (const auto& [name, section] : ini.sections) {
    out += "[" + name + "]\n";
    for (const auto& [key, entries] : section.keys)
      out += key + "=" + entries.back().value + "\n";
  }
  return out;
}

std::vector<std::string> DescribeLintPage(const wmtool::LocatedIni& ini,
                                          const std::string& section,
                                          bool with_texts) {
  std::vector<std::string> out;
  for (const wmtool::FoundPrimitive& p : wmtool::FindPrimitives(ini, section)) {
    if (p.is_image) {
      out.push_back("I:" + p.entry->value);
    } else {
      // Without with_texts a text is a bare "T", so only the order of texts and images is
      // compared.
      out.push_back(with_texts ? "T:" + p.entry->value : "T");
    }
  }
  return out;
}

}  // namespace linttest
