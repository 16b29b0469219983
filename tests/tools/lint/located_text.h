#ifndef TESTS_TOOLS_LINT_LOCATED_TEXT_H_
#define TESTS_TOOLS_LINT_LOCATED_TEXT_H_

#include <string>
#include <vector>

#include "tools/watermark/lint/located_ini.h"

namespace linttest {

// What `IniFile::Write` would write for the store that the lint read:
// "[section]" and then "key=value" lines (the last value of a repeated
// key), sections and keys in the store's order.
std::string WriteLocated(const wmtool::LocatedIni& ini);

// The primitives that the lint finds in `section`, in page order, as
// testsupport::DescribePage shows the component's: "T:" + text (only "T"
// without `with_texts`) and "I:" + reference.
std::vector<std::string> DescribeLintPage(const wmtool::LocatedIni& ini,
                                          const std::string& section,
                                          bool with_texts = true);

}  // namespace linttest

#endif  // TESTS_TOOLS_LINT_LOCATED_TEXT_H_
