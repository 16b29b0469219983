#ifndef TOOLS_WATERMARK_LINT_LEGACY_KEYS_H_
#define TOOLS_WATERMARK_LINT_LEGACY_KEYS_H_

#include <string>

namespace wmtool {

// What the component makes of the legacy keys "pos", "escapement" (text)
// and "frame" (image) of a primitive it reads in a version-1 definition,
// as one message naming the current keys that replace it. `digits` is the
// primitive's index as written, `value` the legacy key's value, and
// `angle` the angle the text has when escapement makes it diagonal.
std::string DescribePos(const std::string& digits, const std::string& value);
std::string DescribeEscapement(const std::string& digits,
                               const std::string& value, int angle);
std::string DescribeFrame(const std::string& digits, const std::string& value);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LEGACY_KEYS_H_
