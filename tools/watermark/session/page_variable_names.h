#ifndef TOOLS_WATERMARK_SESSION_PAGE_VARIABLE_NAMES_H_
#define TOOLS_WATERMARK_SESSION_PAGE_VARIABLE_NAMES_H_

namespace wmtool {

// The variables that `watermark stamp` fills in, beside the viewer's,
// without their braces: the page's number (from 1) and the document's page
// count. The viewer leaves them as written.
inline constexpr char kPageVariable[] = "page";
inline constexpr char kPagesVariable[] = "pages";

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_PAGE_VARIABLE_NAMES_H_
