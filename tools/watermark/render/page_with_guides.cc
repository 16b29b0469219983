/*
 * Draws the session's view into an image, then lays out the same marks again to find their boxes
 * and anchors, looks up their names in the definition's section for the shown page type, and draws
 * the placement frame and each mark's guides over the page before encoding it as PNG. A failure to
 * reread the definition is dropped and only leaves the names empty.
 */
#include "tools/watermark/render/page_with_guides.h"

#include <memory>
#include <string>
#include <vector>

#include "kestcontext/context2d.h"
#include "kestmu/primitives.h"
#include "tools/watermark/check/section_primitives.h"
#include "tools/watermark/lint/located_ini.h"
#include "tools/watermark/render/guides.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/page_marks.h"
#include "watermark/data/wm_data_global.h"

namespace wmtool {

bool EncodePageWithGuides(const Session& session, const kestk::PageSetup& page,
                          kestk::RenderMedium medium, std::string* bytes,
                          std::string* error) {
  const std::unique_ptr<kestcontext::Context2D> context =
      kestcontext::Context2D::CreateImage(page.width, page.height, page.dpi);
  if (!context) {
    *error = "cannot make a page of " + std::to_string(page.width) + " x " +
             std::to_string(page.height) + " pixels";
    return false;
  }
  // The page is drawn first, so that the guides land on top of it.
  session.view().Draw(kestk::MakePipeline(page, medium), *context,
                      kestk::PageFillOf(page));
  // The marks' names as the definition writes them; without its bytes the
  // marks are numbered in page order.
  std::string definition_bytes;
  Failure ignored;
  SectionPrimitives primitives;
  if (ReadDefinitionBytes(session.definition(), &definition_bytes, &ignored)) {
    primitives = FindSectionPrimitives(
        ReadLocatedIni(definition_bytes),
        watermark::WMData::GetSectionName(session.page_type()));
  }
  kestmu::Primitives drawn;
  std::vector<PageMark> marks;
  const kcore::SmartPtr<kestmu::MarkupData> content =
      session.markup().GetContent();
  // Without markup content there are no marks, and only the frame is drawn.
  if (content) marks = LayOutMarks(*content, page, medium, &drawn);
  // Without the definition's model (the component read none) the frame
  // is the page's.
  PlacementGuides guides;
  guides.area = kgeom::DBox2D(0, 0, page.width, page.height);
  guides.margins = guides.area;
  const kcore::SmartPtr<watermark::WMData>& data = session.markup().GetWMData();
  // GuidesFor replaces both boxes only when the component holds a data model.
  if (data) guides = GuidesFor(data->GetGlobal(), page, medium);
  DrawGuides(*context, marks, primitives.names, guides);
  return context->EncodePng(bytes, error);
}

}  // namespace wmtool
