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
// What it finds, each at the line that causes it:
// - lines the reader skips: outside any section, without '=', a header
//   without ']' or with blanks before its '[', text after a header's ']';
// - sections and keys that mean nothing to the component (with the name
//   that was probably meant: other letter case, blanks around a key or
//   inside a header, a key of another section, an index with leading
//   zeros, 0 or none);
// - a later section or key of the same name, which discards the earlier;
// - values read otherwise than they look: enumeration names that match
//   only with other letter case or blanks, flags other than exactly "true"
//   and "false", numbers with text after them or beyond the int range,
//   malformed points, sizes, boxes and colours, colours outside 0-255, a
//   version other than 1 or 2, a design resolution of 0 or below, negative
//   margins and counts, a font size below 1, a blank after '=' that
//   becomes part of a text, an empty date or time format;
// - primitives: indexes beyond "numtext" + "numimage", keys of no
//   primitive, an empty "text" or "image" key, an index holding both a
//   text and an image, primitives in the never-shown "markup" section;
// - legacy keys ("pos", "escapement", "frame"): ignored when the
//   definition is not version 1, and otherwise what they become (a file
//   without a version counts as version 1);
// - texts: braced words that are not variables ("{Date}", "{ date}"), and
//   line-break variables, which the document view leaves as written;
// - image references that `options.check_image` rejects.
// Keys under a header that a later header of the same name discards are
// not checked one by one: the component never reads them.
//
// Never fails, whatever the bytes; takes time and memory in proportion to
// their length (plus what `check_image` takes).
std::vector<LintFinding> LintDefinition(const std::string& bytes,
                                        const LintOptions& options);

// "FILE:LINE: warning: MESSAGE".
std::string FormatFinding(const std::string& file, const LintFinding& finding);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LINT_H_
