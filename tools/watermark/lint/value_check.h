#ifndef TOOLS_WATERMARK_LINT_VALUE_CHECK_H_
#define TOOLS_WATERMARK_LINT_VALUE_CHECK_H_

#include <string>
#include <vector>

#include "tools/watermark/lint/finding_list.h"
#include "tools/watermark/lint/lint.h"
#include "tools/watermark/lint/located_ini.h"
#include "watermark/data/definition_keys.h"

namespace wmtool {

// The numbers at the start of a value, scanned as the component scans
// them ("%d,%d,...": white space before each number, none before a comma;
// numbers beyond the int range saturate; the scan ends at a NUL byte).
struct ScannedNumbers {
  int count = 0;  // how many numbers were stored, as scanf counts them
  int values[4] = {0, 0, 0, 0};
  bool out_of_range = false;  // a stored number was saturated
  // All wanted numbers were read and something other than white space
  // follows them (a NUL byte included).
  bool trailing = false;
};

// Scans up to `want` (1 to 4) numbers of `value`.
ScannedNumbers ScanNumbers(const std::string& value, int want);

// What the component's `GetValueAsInt` gives for `entry`: `fallback` when
// there is no entry, its value is empty or holds no number.
int ReadIntValue(const LocatedEntry* entry, int fallback);

// Adds a finding for each way in which the value of `entry`, read with
// the getter of the kind of value `rule` holds, is not what it seems: a flag
// other than "true" or "false", a name of no table entry, a number with text
// after it or out of range, a malformed point, size, box or colour, a blank
// after '=' kept in a text value. `key` is the key as written (with its
// index). An empty value of a typed key is not a finding: the component
// uses its default, as for a missing key.
void CheckValue(const watermark::definition::Key& rule, const std::string& key,
                const LocatedEntry& entry, FindingList* out);

// Adds a finding for each braced word of the text in `entry` that is not
// a text variable ("{Date}", "{ date}"), naming the variable it was
// probably meant to be, and, in the document view (`document_view`), for
// each line-break variable, which that view leaves as written.
void CheckTextVariables(const std::string& key, const LocatedEntry& entry,
                        bool document_view, FindingList* out);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_VALUE_CHECK_H_
