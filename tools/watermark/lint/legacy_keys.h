#ifndef TOOLS_WATERMARK_LINT_LEGACY_KEYS_H_
#define TOOLS_WATERMARK_LINT_LEGACY_KEYS_H_

#include <string>

#include "tools/watermark/lint/located_ini.h"
#include "watermark/data/definition_keys.h"

namespace wmtool {

// What the component makes of the legacy key `key` (a row of the key table
// with its `legacy` reading) of the primitive `index` that it reads in
// `section` of a version-1 definition, whose value is `value`: one message
// naming the present keys it sets and their values, or saying that it
// changes nothing. A flag it sets true is followed by the value of the key
// that the flag turns on ("diagonal1=true at angle 30"), as `ini` holds it.
std::string DescribeLegacy(const watermark::definition::Key& key, int index,
                           const std::string& value, const LocatedIni& ini,
                           const std::string& section);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LEGACY_KEYS_H_
