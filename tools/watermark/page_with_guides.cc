#include "tools/watermark/page_with_guides.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kestcontext/context2d.h"
#include "kestmu/primitives.h"
#include "tools/watermark/check/guides.h"
#include "tools/watermark/check/page_sweep.h"
#include "tools/watermark/check/section_primitives.h"
#include "tools/watermark/definition.h"
#include "tools/watermark/lint/located_ini.h"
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
  if (content) marks = LayOutMarks(*content, page, medium, &drawn);
  // The placement frame of the component (its margins and available area),
  // where its anchors fall: the available area's top lies where a
  // top-anchored mark at offset 0 is put, which the print offset moves.
  kgeom::DBox2D margins;
  kgeom::DBox2D area(0, 0, page.width, page.height);
  const kcore::SmartPtr<watermark::WMData>& data = session.markup().GetWMData();
  if (data && data->GetGlobal().resolution > 0) {
    const watermark::WMDataGlobal& global = data->GetGlobal();
    const kgeom::DBox2D m =
        global.GetAbsMargins(page.dpi / static_cast<float>(global.resolution));
    margins = kgeom::DBox2D(m.p0.x, m.p0.y, page.width - m.p1.x,
                            page.height - m.p1.y);
    const double aw = std::max(0.0, page.width - (m.p1.x + m.p0.x));
    const double ah = std::max(0.0, page.height - (m.p1.y + m.p0.y));
    const bool paper = medium == kestk::RenderMedium::kPaper;
    const double x0 = m.p0.x - (paper ? page.print_offset_x : 0);
    const double y0 = m.p0.y + (paper ? page.print_offset_y : 0);
    area = kgeom::DBox2D(x0, y0, x0 + aw, y0 + ah);
  } else {
    margins = area;
  }
  DrawGuides(*context, marks, primitives.names, margins, area);
  return context->EncodePng(bytes, error);
}

}  // namespace wmtool
