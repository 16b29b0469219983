#ifndef TOOLS_WATERMARK_RENDER_PAGE_WITH_GUIDES_H_
#define TOOLS_WATERMARK_RENDER_PAGE_WITH_GUIDES_H_

#include <string>

#include "kestk/view_render.h"
#include "tools/watermark/session/session.h"

namespace wmtool {

// The view of `session` drawn on `page` for `medium` as the bytes of a PNG
// file, with the guides of the page shown over it (render/guides.h): the
// margins, the available area, and each mark's box, anchor and name as
// the definition writes it (numbered in page order when the definition
// cannot be read again). Returns false with a one-line reason in `error`
// when the page cannot be made or encoded; `bytes` is then unchanged.
[[nodiscard]] bool EncodePageWithGuides(const Session& session,
                                        const kestk::PageSetup& page,
                                        kestk::RenderMedium medium,
                                        std::string* bytes, std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_RENDER_PAGE_WITH_GUIDES_H_
