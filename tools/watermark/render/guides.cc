/*
 * Draws placement guides over a rendered page. GuidesFor turns a component's margins into page
 * coordinates for the margin lines and the available area. DrawGuides strokes those, then for each
 * mark its outline, an anchor cross and a name label placed by DrawLabel. Line widths and label
 * padding grow with the context's resolution, so they keep the size they have at 96 dpi.
 */
#include "tools/watermark/render/guides.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "kcore/text_encoding.h"
#include "kestfont/font_lib.h"
#include "kestfont/trivial_text_layout.h"

namespace wmtool {
namespace {

// The anchor of a mark: where the component put it.
kgeom::DPoint2D AnchorOf(const PageMark& mark) {
  // A text mark carries its own anchor; for any other mark the anchor is the centre of its box.
  if (mark.is_text) return mark.box.anchor;
  const kgeom::DBox2D& b = mark.box.box;
  return kgeom::DPoint2D((b.p0.x + b.p1.x) / 2, (b.p0.y + b.p1.y) / 2);
}

void DrawLabel(kestcontext::Context2D& context, const std::string& text,
               const kgeom::DPoint2D& at, float scale) {
  kestfont::TrivialTextLayout layout(
      kcore::Utf8ToWideStr(text),
      kestfont::FontLib::Instance().GetFontFace(kcore::Symbol("sans-serif"),
                                                false, true),
      9.0f,  // points: 12 pixels at 96 dpi, at any resolution
      kGuideColor, kestfont::TrivialTextLayout::kAlignLeft,
      kestfont::TrivialTextLayout::kAnchorTopLeft,
      kestfont::TrivialTextLayout::kFaceFilled |
          kestfont::TrivialTextLayout::kFaceAntialiased,
      false, true);
  // An empty layout draws nothing, not even the label's frame.
  const kgeom::FBox2D box = layout.LayoutText(&context);
  if (box.IsEmpty()) return;
  const double pad = 2.0 * scale;
  // Above `at`, centred on it, clear of the mark; kept on the page, so
  // that the name of a mark that runs off it shows.
  const double w = box.max.x - box.min.x + 2 * pad;
  const double h = box.max.y - box.min.y + 2 * pad;
  // A label 40 wide with pad 2 is 44 wide; centred at x 10 it would start at -12 and is clamped to
  // 0, and on a context narrower than the label the upper bound is 0, so std::clamp keeps a valid
  // range.
  const double x =
      std::clamp(at.x - w / 2, 0.0, std::max(0.0, context.GetWidth() - w));
  const double y =
      std::clamp(at.y - h - pad, 0.0, std::max(0.0, context.GetHeight() - h));
  // The clip limits FillPage to the label's rectangle, giving the text a translucent white ground.
  context.PushClip(kgeom::DBox2D(x, y, x + w, y + h));
  context.FillPage(kgeom::Color(1.0f, 1.0f, 1.0f, 0.85f));
  context.PopClip();
  context.StrokeRectangle(kgeom::DBox2D(x, y, x + w, y + h), kGuideColor,
                          scale);
  context.DrawText(layout, kgeom::DPoint2D(x + pad, y + pad), 0.0f);
}

}  // namespace

PlacementGuides GuidesFor(const watermark::WMDataGlobal& global,
                          const kestk::PageSetup& page,
                          kestk::RenderMedium medium) {
  // A resolution of 0 or less falls back to the default design resolution.
  const int design_dpi = global.resolution > 0
                             ? global.resolution
                             : watermark::WMDataGlobal::kDefaultResolution;
  // The component's scale, in single precision.
  float scale = page.dpi / static_cast<float>(design_dpi);
  // A non-finite scale becomes 0 rather than reaching GetAbsMargins.
  if (!std::isfinite(scale)) scale = 0.0f;
  // left, top, right, bottom
  const kgeom::DBox2D m = global.GetAbsMargins(scale);
  const double w = page.width;
  const double h = page.height;
  // The available area is what the margins leave, never negative: on a 1000-pixel page with left
  // 50 and right 30, aw is 920.
  const double aw = std::max(0.0, w - (m.p1.x + m.p0.x));
  const double ah = std::max(0.0, h - (m.p1.y + m.p0.y));
  // A mark's model is moved left by the print offset's x and, as its y
  // runs upwards, down the page by its y.
  const bool paper = medium == kestk::RenderMedium::kPaper;
  const double dx = paper ? page.print_offset_x : 0.0;
  const double dy = paper ? page.print_offset_y : 0.0;
  PlacementGuides guides;
  // m holds the left, top, right and bottom widths, so the margin box's far corner is the page
  // size less the right and bottom margins, shifted by the same offset as the near corner.
  guides.margins =
      kgeom::DBox2D(m.p0.x - dx, m.p0.y + dy, w - m.p1.x - dx, h - m.p1.y + dy);
  guides.area = kgeom::DBox2D(m.p0.x - dx, m.p0.y + dy, m.p0.x - dx + aw,
                              m.p0.y + dy + ah);
  return guides;
}

void DrawGuides(kestcontext::Context2D& context,
                const std::vector<PageMark>& marks,
                const std::vector<std::string>& names,
                const PlacementGuides& guides) {
  // One pixel at 96 dpi.
  const float scale = std::max(1.0f, context.GetResolution() / 96.0f);
  const double w = context.GetWidth();
  const double h = context.GetHeight();
  const kgeom::DBox2D& m = guides.margins;
  // Each margin line spans the whole page width or height, not only the margin box.
  context.StrokePath({{m.p0.x, 0}, {m.p0.x, h}}, false, kGuideColor, scale,
                     true);
  context.StrokePath({{m.p1.x, 0}, {m.p1.x, h}}, false, kGuideColor, scale,
                     true);
  context.StrokePath({{0, m.p0.y}, {w, m.p0.y}}, false, kGuideColor, scale,
                     true);
  context.StrokePath({{0, m.p1.y}, {w, m.p1.y}}, false, kGuideColor, scale,
                     true);
  context.StrokeRectangle(guides.area, kGuideColor, 2.0 * scale);

  for (const PageMark& mark : marks) {
    const std::array<kgeom::DPoint2D, 4> corners = mark.box.Corners();
    context.StrokePath({corners.begin(), corners.end()}, true, kGuideColor,
                       1.5 * scale);
    const kgeom::DPoint2D a = AnchorOf(mark);
    const double arm = 6.0 * scale;
    context.StrokePath({{a.x - arm, a.y}, {a.x + arm, a.y}}, false, kGuideColor,
                       2.0 * scale);
    context.StrokePath({{a.x, a.y - arm}, {a.x, a.y + arm}}, false, kGuideColor,
                       2.0 * scale);
    // The label goes at the corner with the smallest y, the highest on the page, and the leftmost
    // one on a tie.
    const kgeom::DPoint2D topmost = *std::min_element(
        corners.begin(), corners.end(),
        [](const kgeom::DPoint2D& p, const kgeom::DPoint2D& q) {
          return p.y != q.y ? p.y < q.y : p.x < q.x;
        });
    // Names are indexed by the mark's model number; a model without a name is labelled by its
    // number counted from 1, so model 0 shows as "1".
    DrawLabel(context,
              mark.model < names.size() ? names[mark.model]
                                        : std::to_string(mark.model + 1),
              topmost, scale);
  }
}

}  // namespace wmtool
