#ifndef TOOLS_WATERMARK_LINT_LINT_H_
#define TOOLS_WATERMARK_LINT_LINT_H_

#include <functional>
#include <string>
#include <vector>

namespace wmtool {

// One thing in a watermark definition that the component reads otherwise
// than its author probably meant, or does not read at all.
struct LintFinding {
  // The line of the file that causes it, from 1, counted as the
  // component's line reader counts lines: LF, CRLF and a lone CR each end
  // one.
  int line = 0;
  // One line of text (no line break, control bytes escaped) that says what
  // the component does instead and, where it can, what was meant.
  std::string message;

  friend bool operator==(const LintFinding& a, const LintFinding& b) {
    return a.line == b.line && a.message == b.message;
  }
  friend bool operator!=(const LintFinding& a, const LintFinding& b) {
    return !(a == b);
  }
};

struct LintOptions {
  // Resolves one image reference as the viewer resolves it for this
  // definition and loads the image. Returns true when the image loads;
  // otherwise false, with a short reason in `*why` (one line, may be left
  // empty). Called at most once per distinct reference, only for image
  // primitives that the component reads, on the caller's thread. Null:
  // image references are not checked.
  std::function<bool(const std::string& reference, std::string* why)>
      check_image;
};

// Reads `bytes` as the watermark component reads a definition file and
// returns every finding, sorted by line (findings of one line in the order
// the checks make them). Empty when there is nothing to report.
//
// It finds: names of enumerations that match only with other letter case
// or blanks; flags other than exactly "true" and "false"; numbers with
// text after them or beyond the int range, colours outside 0-255 and
// other out-of-range counts, margins, sizes and versions; malformed
// points, sizes, boxes and colours; blanks around '=' or inside a section
// header, and blanks before a header's '['; keys and sections that mean
// nothing to the component; primitive keys beyond "numtext" + "numimage",
// keys of no primitive, and indexes with leading zeros; an index holding
// both a text and an image; legacy keys ignored in a definition that is
// not version 1, and what they become in one that is (a file without a
// version counts as version 1); a later section or key that discards an
// earlier one; lines outside any section, without '=', or with an
// unclosed header; braced words that are not text variables; image
// references that `options.check_image` rejects; a design resolution of 0
// or below.
//
// Never fails, whatever the bytes; takes time and memory in proportion to
// their length (plus what `check_image` takes).
std::vector<LintFinding> LintDefinition(const std::string& bytes,
                                        const LintOptions& options);

// "FILE:LINE: warning: MESSAGE".
std::string FormatFinding(const std::string& file, const LintFinding& finding);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LINT_H_
