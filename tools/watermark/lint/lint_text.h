#ifndef TOOLS_WATERMARK_LINT_LINT_TEXT_H_
#define TOOLS_WATERMARK_LINT_LINT_TEXT_H_

#include <string>
#include <vector>

namespace wmtool {

// Blank and tab, and the vertical tab and form feed that look like them.
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// `s` without the blanks at either end.
std::string TrimBlanks(const std::string& s);

// `s` with ASCII capitals made small; other bytes unchanged.
std::string ToLowerAscii(const std::string& s);

// Whether `a` and `b` are equal when ASCII letters are compared without
// regard to case.
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

// `s` in double quotes for a one-line message: control bytes, bytes above
// 0x7e that are not UTF-8, double quotes and backslashes are escaped
// (\xNN, \", \\), and a long text is cut after `limit` bytes with "...".
// The result never holds a line break.
std::string Quote(const std::string& s, size_t limit = 60);

// `s` made safe for one line of a message, as `Quote` does but without the
// quotes and with double quotes and backslashes left as they are.
std::string OneLine(const std::string& s, size_t limit);

// The property references of a text as the component finds them, in
// order, each with its '<' and '>': a name between a '<' and the next
// '>'; an empty "<>" is none, and a '<' without a later '>' ends them.
std::vector<std::string> PropertyReferences(const std::string& text);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LINT_TEXT_H_
