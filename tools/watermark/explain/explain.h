#ifndef TOOLS_WATERMARK_EXPLAIN_EXPLAIN_H_
#define TOOLS_WATERMARK_EXPLAIN_EXPLAIN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "kestk/view_render.h"
#include "kgeom/geometry.h"
#include "tools/watermark/check/section_primitives.h"
#include "tools/watermark/json/json.h"
#include "tools/watermark/session/mark_box.h"
#include "tools/watermark/session/session.h"

namespace wmtool {

// A text variable or property reference of a text, and what it became.
struct FilledVariable {
  std::string token;  // "{date}", "<Part Number>"
  std::string value;
};

// How one mark of a page got where it is on one draw.
struct MarkExplanation {
  std::string name;  // "text1", "image2"; "mark N" when the file is unread
  int64_t line = 0;  // of its text or image key; 0 when unknown
  bool is_text = false;

  // What the definition stores, as the component read it.
  std::string unit;    // "percent", "abspixel", "dpipixel"
  std::string x_base;  // "left", "center", "right"
  std::string y_base;  // "top", "center", "bottom"
  kgeom::DPoint2D offset;
  // A text's.
  std::string text;
  std::string justification;
  bool diagonal = false;
  int angle = 0;  // degrees; turns the text only when diagonal
  std::string font;
  int size = 0;
  // An image's.
  std::string image;
  kgeom::DVec2 image_size;  // the stored size, used where `use_*`
  bool use_width = false;
  bool use_height = false;
  bool isotropic = false;
  unsigned pixels_width = 0;  // of the loaded picture; 0 when none
  unsigned pixels_height = 0;

  // The offset converted to device pixels against the available area.
  kgeom::DPoint2D offset_pixels;
  // A text as shown, and each of its variables with its value.
  std::string shown;
  std::vector<FilledVariable> variables;
  // What the model was given: a text's block centre and an image's
  // centre, in pixels from the page's bottom left corner (y upwards); an
  // image's width and height.
  kgeom::DPoint2D model_position;
  int model_width = 0;
  int model_height = 0;

  // Where it is drawn, in pixels from the page's top left corner: false
  // when it draws nothing (an image that did not load, an empty text).
  bool drawn = false;
  MarkBox box;
};

// How the marks of the page a session shows got where they are, when the
// page is drawn on `page` for `medium`.
struct PageExplanation {
  std::string definition;  // as the person named it
  std::string section;     // of the page shown
  kestk::PageSetup page;
  bool printing = false;
  // The placement frame: the design resolution, the scale to the page's
  // resolution, the margins stored and in pixels (left, top, right,
  // bottom), and the area inside them.
  int resolution = 0;
  float scale = 0.0f;
  int margins_stored[4] = {0, 0, 0, 0};
  double margins_pixels[4] = {0, 0, 0, 0};
  kgeom::DVec2 available;
  std::vector<MarkExplanation> marks;  // in page order
};

// Draws the page that `session` shows on `page` for `medium` (as
// View::Draw lays it out) and explains each mark. `primitives` names the
// marks and their lines (FindSectionPrimitives of the definition's text;
// empty names number them). The texts' variables are filled in by the
// component itself: for one draw of their own each text primitive shows
// its variables alone, apart, and then gets its text back, so the
// session's next draw is as before. Viewer thread only.
PageExplanation ExplainPage(Session& session, const kestk::PageSetup& page,
                            kestk::RenderMedium medium,
                            const SectionPrimitives& primitives);

// The explanation as JSON: {"definition", "page", "surface": {"width",
// "height", "dpi", "printing", "print_offset": [x, y]}, "frame":
// {"resolution", "scale", "margins": {"stored": [l, t, r, b], "pixels":
// [...]}, "available": [w, h]}, "marks": [...]}. Each mark: {"name",
// "line", "type" ("text" or "image"), "stored": {"unit", "anchor": [x,
// y], "offset": [x, y], and a text's "text", "justification", "diagonal",
// "angle", "font", "size", or an image's "image", "size": [w, h],
// "use_size": [w, h], "isotropic"}, "offset_pixels": [x, y], a text's
// "shown" and "variables": [{"name", "value"}], an image's "pixels": [w,
// h], "model": {"x", "y"} (and an image's "width", "height"), "box": null
// or {"center": [x, y], "width", "height", "angle" (degrees,
// counter-clockwise), "corners": [[x, y] x 4], "bounds": [x0, y0, x1,
// y1]}}.
Json ExplanationJson(const PageExplanation& explanation);

// The explanation as text for a person, one mark after another.
std::string ExplanationText(const PageExplanation& explanation);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_EXPLAIN_EXPLAIN_H_
