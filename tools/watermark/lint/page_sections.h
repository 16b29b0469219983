#ifndef TOOLS_WATERMARK_LINT_PAGE_SECTIONS_H_
#define TOOLS_WATERMARK_LINT_PAGE_SECTIONS_H_

#include <optional>
#include <string>

#include "tools/watermark/lint/located_ini.h"

namespace wmtool {

// Whether anything of a definition can be drawn at all: a definition with
// no page section (an empty file, a file of other sections only, a file
// that is not text) draws nothing in any view, without a word from the
// component.

// The message for a definition without a page section.
inline constexpr char kNoPageSection[] =
    "nothing will be drawn: no page section";

// What `bytes` are when they are plainly not a text file that the
// component reads ("not a text file but a PDF document", "not a text file
// (it holds NUL bytes)", "UTF-16 text, which the component does not
// read ..."), judged by their start: the signature of a common document or
// picture format, a UTF-16 byte-order mark, or NUL bytes among the first
// 4096 bytes when those are not UTF-8 either. Empty for anything else.
std::string DescribeNotText(const std::string& bytes);

// True when `ini` holds a section of one of the definition's pages.
bool HasPageSection(const LocatedIni& ini);

// Why nothing of `bytes`, read as `ini`, will be drawn: kNoPageSection,
// after what the bytes are when they are not text ("not a text file but a
// PDF document: nothing will be drawn: no page section"). Nothing when
// `ini` holds a page section. `not_text`, when given, tells whether the bytes
// are not text.
std::optional<std::string> DescribeNoPageSection(const std::string& bytes,
                                                 const LocatedIni& ini,
                                                 bool* not_text = nullptr);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_PAGE_SECTIONS_H_
