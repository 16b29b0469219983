/*
 * Checks the marks of one laid-out page against the drawn area and against each other, and words
 * each problem on one line. Overhangs of half a pixel or less count as rounding, and on paper
 * lengths are also given in millimetres.
 */
#include "tools/watermark/check/page_sweep.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace wmtool {
namespace {

// Rounding of the placement rules and of anti-aliasing: less than this is
// no finding.
constexpr double kSlackPixels = 0.5;

std::string Pixels(double pixels, const PageShape& shape) {
  const long whole = std::lround(pixels);
  std::string text = std::to_string(whole) + " px";
  if (shape.print) {
    char mm[32];
    // Pixels are turned back into millimetres at the shape's dpi: 59 px at 300 dpi prints "59 px
    // (5.0 mm)".
    std::snprintf(mm, sizeof mm, " (%.1f mm)", pixels / shape.dpi * 25.4);
    text += mm;
  }
  return text;
}

std::string ShapeName(const PageShape& shape) {
  const std::string dpi = std::to_string(std::lround(shape.dpi)) + " dpi";
  if (!shape.print) return shape.name + " at " + dpi;
  // Gives the whole sheet's size, not the printable area's, as in "A4 portrait (2480x3508 at 300
  // dpi, printed)".
  return shape.name + " (" + std::to_string(shape.width) + "x" +
         std::to_string(shape.height) + " at " + dpi + ", printed)";
}

// A text without a character, or an image scaled to nothing, draws
// nothing.
bool DrawsNothing(const MarkBox& mark) {
  const kgeom::DVec2 size = mark.box.GetSize();
  // The test is written negated so that a zero or NaN side counts as drawing nothing.
  return !(std::fabs(size.x) > 0 && std::fabs(size.y) > 0);
}

std::string Edges(const Overhang& o, const PageShape& shape) {
  std::string text;
  const auto add = [&](double by, const char* edge) {
    // An edge overhung by no more than the slack is left out, so 0.4 px past the left and 12 px
    // past the bottom reads "12 px past the bottom edge".
    if (by <= kSlackPixels) return;
    if (!text.empty()) text += ", ";
    text += Pixels(by, shape) + " past the " + edge + " edge";
  };
  add(o.left, "left");
  add(o.top, "top");
  add(o.right, "right");
  add(o.bottom, "bottom");
  return text;
}

}  // namespace

std::vector<PlacementFinding> CheckPlacement(
    const std::vector<PageMark>& marks, const PageShape& shape,
    const std::string& section, const std::vector<std::string>& names) {
  const auto name_of = [&](size_t model) {
    // Marks beyond `names` are named by a 1-based count: model 4 is "mark 5".
    return model < names.size() ? names[model]
                                : "mark " + std::to_string(model + 1);
  };
  const kestk::PageSetup page = shape.GetPageSetup();
  // The page drawn: the screen, or the printable area of the sheet.
  const kgeom::DBox2D area(0, 0, page.width, page.height);
  const char* const area_name = shape.print ? "the printable area" : "the page";
  const std::string on = " on " + ShapeName(shape);
  std::vector<PlacementFinding> findings;
  for (size_t i = 0; i < marks.size(); ++i) {
    const PageMark& mark = marks[i];
    if (DrawsNothing(mark.box)) continue;
    const std::string what = "[" + section + "] " + name_of(mark.model);
    const Overhang overhang = OverhangOf(mark.box, area);
    const std::string edges = Edges(overhang, shape);
    // A mark that does not meet the area within the slack is reported as not shown; one that meets
    // it but still overhangs an edge is reported as cut.
    if (!Meets(mark.box, area, kSlackPixels)) {
      findings.push_back(
          {mark.model, what + " leaves " + area_name + on + " and is not " +
                           (shape.print ? "printed" : "shown") + ": " + edges});
    } else if (!edges.empty()) {
      findings.push_back(
          {mark.model, what + " is cut by " + area_name + on + ": " + edges});
    }
    // Each pair is compared once, against earlier marks only, so an overlap is reported at the
    // later mark and names the earlier one.
    for (size_t j = 0; j < i; ++j) {
      if (DrawsNothing(marks[j].box)) continue;
      const std::optional<double> depth =
          OverlapDepth(marks[j].box, mark.box, kSlackPixels);
      if (!depth) continue;
      findings.push_back({mark.model, what + " overlaps " +
                                          name_of(marks[j].model) + on +
                                          " by " + Pixels(*depth, shape)});
    }
  }
  return findings;
}

}  // namespace wmtool
