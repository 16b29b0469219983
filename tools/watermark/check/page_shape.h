#ifndef TOOLS_WATERMARK_CHECK_PAGE_SHAPE_H_
#define TOOLS_WATERMARK_CHECK_PAGE_SHAPE_H_

#include <optional>
#include <string>
#include <vector>

#include "kestk/view_render.h"

namespace wmtool {

// A page a definition is checked on: a screen, or a sheet of paper with a
// printable area inside it.
struct PageShape {
  std::string name;  // for messages: "A4 portrait", "screen 1366x768"
  // The screen, or the whole sheet, in device pixels.
  unsigned width = 0;
  unsigned height = 0;
  float dpi = 96.0f;
  bool print = false;
  // On paper: the distance of the printable area from each edge of the
  // sheet, in pixels.
  unsigned inset = 0;

  // The page that is drawn: the screen, or the printable area with its
  // offset from the sheet's corner.
  kestk::PageSetup GetPageSetup() const;
};

// The shapes checked when none is named: the screens 1920x1080 and
// 1366x768 at 96 dpi, and A4, Letter and A3 in portrait and landscape at
// 300 dpi, printed, with a printable area 1/6 inch inside the sheet.
std::vector<PageShape> DefaultPageShapes();

// The shape that `text` names, or nothing when it names none:
// - "a4", "letter", "a3", each optionally followed by "-landscape" (or
//   "-portrait"): the sheet printed at 300 dpi, as in DefaultPageShapes;
// - "WxH" or "screen:WxH": a screen of that many pixels at 96 dpi;
// - "print:WxH": a sheet of that many pixels at 300 dpi, with the printable
//   area 1/6 inch inside it;
// each optionally followed by "@DPI" (a decimal number from 1 to 19200);
// a named sheet then keeps its size in inches. W and H run from 1 to
// 131072 pixels.
std::optional<PageShape> ParsePageShape(const std::string& text);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CHECK_PAGE_SHAPE_H_
