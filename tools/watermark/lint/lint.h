#ifndef TOOLS_WATERMARK_LINT_LINT_H_
#define TOOLS_WATERMARK_LINT_LINT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wmtool {

// One thing in a watermark definition that the component reads otherwise
// than its author probably meant, or does not read at all.
struct LintFinding {
  // The line of the file that causes it, from 1, counted as the
  // component's line reader counts lines: LF, CRLF and a lone CR each end
  // one.
  int64_t line = 0;
  // One line of text (no line break, control bytes escaped) that says what
  // the component does instead and, where it can, what was meant.
  std::string message;
  // A warning is something the author must act on; a note tells what is
  // worth knowing but draws as it should (check's fallback faces). Every
  // finding of lint is a warning.
  enum class Severity { kWarning, kNote };
  Severity severity = Severity::kWarning;

  friend bool operator==(const LintFinding& a, const LintFinding& b) {
    return a.line == b.line && a.message == b.message &&
           a.severity == b.severity;
  }
  friend bool operator!=(const LintFinding& a, const LintFinding& b) {
    return !(a == b);
  }
};

struct LintOptions {
  // Checks image references as the viewer resolves them for this
  // definition and loads the images: all at once, so that they may load
  // concurrently. Returns, for each reference that does not load, a short
  // reason (one line, may be empty); references that load are left out.
  // Called at most once, with the distinct references of the image
  // primitives that the component reads, on the caller's thread. Null:
  // image references are not checked.
  std::function<std::map<std::string, std::string>(
      const std::vector<std::string>& references)>
      check_images;
  // The most findings returned: the first ones by line. The others are
  // only counted, so that a lint's memory does not grow with the number
  // of findings.
  size_t max_findings = 1000;
};

// Reads `bytes` as the watermark component reads a definition file and
// returns its findings, sorted by line (findings of one line in the order
// the checks make them): all of them, or the first
// `options.max_findings`, with the number of the others in `*more` (when
// `more` is given). Empty when there is nothing to report.
//
// What it finds, each at the line that causes it:
// - a definition without a page section, which draws nothing (line 1;
//   when it is not even text, that is its only finding);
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
// - image references that `options.check_images` rejects.
// Keys under a header that a later header of the same name discards are
// not checked one by one: the component never reads them.
//
// Never fails, whatever the bytes; takes time in proportion to their
// length, and memory in proportion to what the component keeps of them
// (its sections and keys) and to `max_findings`, not to the number of
// lines or findings (plus what `check_images` takes).
std::vector<LintFinding> LintDefinition(const std::string& bytes,
                                        const LintOptions& options,
                                        uint64_t* more = nullptr);

// "FILE:LINE: warning: MESSAGE", or "FILE:LINE: note: MESSAGE" for a note.
std::string FormatFinding(const std::string& file, const LintFinding& finding);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_LINT_H_
