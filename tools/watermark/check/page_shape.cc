/*
 * Builds the page shapes that are checked: sheets from a table of millimetre sizes, screens by
 * pixel count, and shapes parsed from option text. Sizes become pixels at the shape's dpi, and
 * printed shapes get a 1/6-inch inset. GetPageSetup then turns a shape into the page actually
 * drawn.
 */
#include "tools/watermark/check/page_shape.h"

#include <cmath>
#include <cstdlib>

namespace wmtool {
namespace {

constexpr float kScreenDpi = 96.0f;
constexpr float kPrintDpi = 300.0f;
constexpr unsigned kMaxSide = 1u << 17;

// A sheet of paper by its size in millimetres.
struct Sheet {
  const char* key;
  const char* name;
  double width_mm;
  double height_mm;
};
constexpr Sheet kSheets[] = {
    {"a4", "A4", 210.0, 297.0},
    {"letter", "Letter", 215.9, 279.4},
    {"a3", "A3", 297.0, 420.0},
};

unsigned MmToPixels(double mm, float dpi) {
  // Millimetres become inches, then pixels, rounded to the nearest: 210 mm at 300 dpi is 2480.3,
  // so 2480.
  return static_cast<unsigned>(std::lround(mm / 25.4 * dpi));
}

PageShape SheetShape(const Sheet& sheet, bool landscape, float dpi) {
  PageShape shape;
  shape.name =
      std::string(sheet.name) + (landscape ? " landscape" : " portrait");
  // Landscape swaps the sheet's sides, so A4 landscape at 300 dpi is 3508x2480 where portrait is
  // 2480x3508.
  shape.width = MmToPixels(landscape ? sheet.height_mm : sheet.width_mm, dpi);
  shape.height = MmToPixels(landscape ? sheet.width_mm : sheet.height_mm, dpi);
  shape.dpi = dpi;
  shape.print = true;
  shape.inset = static_cast<unsigned>(std::lround(dpi / 6.0));  // 1/6 inch
  return shape;
}

PageShape ScreenShape(unsigned width, unsigned height, float dpi) {
  PageShape shape;
  shape.name = "screen " + std::to_string(width) + "x" + std::to_string(height);
  shape.width = width;
  shape.height = height;
  shape.dpi = dpi;
  return shape;
}

// A decimal number from 1 to `max`, digits only.
bool ParseCount(const std::string& text, unsigned max, unsigned* out) {
  // At most nine digits keeps strtoul from overflowing even a 32-bit unsigned long; the digit test
  // also rejects signs, spaces and empty text.
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value < 1 || value > max) return false;
  *out = static_cast<unsigned>(value);
  return true;
}

bool ParseSize(const std::string& text, unsigned* width, unsigned* height) {
  // Splits at the first 'x': "1920x1080" gives 1920 and 1080, while "1920x10x80" fails because its
  // right side still holds an 'x'.
  const size_t x = text.find('x');
  return x != std::string::npos &&
         ParseCount(text.substr(0, x), kMaxSide, width) &&
         ParseCount(text.substr(x + 1), kMaxSide, height);
}

}  // namespace

kestk::PageSetup PageShape::GetPageSetup() const {
  kestk::PageSetup page;
  page.dpi = dpi;
  page.width = width;
  page.height = height;
  if (print) {
    // A sheet smaller than twice its inset prints nothing; its printable
    // area is kept one pixel wide so that it can still be drawn.
    page.width = width > 2 * inset ? width - 2 * inset : 1;
    page.height = height > 2 * inset ? height - 2 * inset : 1;
    page.print_offset_x = inset;
    page.print_offset_y = inset;
  }
  return page;
}

std::vector<PageShape> DefaultPageShapes() {
  std::vector<PageShape> shapes = {ScreenShape(1920, 1080, kScreenDpi),
                                   ScreenShape(1366, 768, kScreenDpi)};
  for (const Sheet& sheet : kSheets) {
    shapes.push_back(SheetShape(sheet, false, kPrintDpi));
    shapes.push_back(SheetShape(sheet, true, kPrintDpi));
  }
  return shapes;
}

std::optional<PageShape> ParsePageShape(const std::string& text) {
  std::string body = text;
  std::optional<float> dpi;
  const size_t at = text.find('@');
  if (at != std::string::npos) {
    unsigned value = 0;
    // The dpi suffix is cut first, so "a4-landscape@600" leaves the body "a4-landscape" and a dpi
    // of 600; a second '@' makes the number fail to parse.
    if (!ParseCount(text.substr(at + 1), 19200, &value)) return std::nullopt;
    dpi = static_cast<float>(value);
    body = text.substr(0, at);
  }
  for (const Sheet& sheet : kSheets) {
    const std::string key = sheet.key;
    if (body == key || body == key + "-portrait") {
      return SheetShape(sheet, false, dpi.value_or(kPrintDpi));
    }
    if (body == key + "-landscape") {
      return SheetShape(sheet, true, dpi.value_or(kPrintDpi));
    }
  }
  bool print = false;
  // rfind from position 0 tests for a prefix. Named sheets were matched above, so "print:a4" falls
  // through to ParseSize and fails.
  if (body.rfind("print:", 0) == 0) {
    print = true;
    body = body.substr(6);
  } else if (body.rfind("screen:", 0) == 0) {
    body = body.substr(7);
  }
  unsigned width = 0;
  unsigned height = 0;
  if (!ParseSize(body, &width, &height)) return std::nullopt;
  if (!print) return ScreenShape(width, height, dpi.value_or(kScreenDpi));
  PageShape shape;
  shape.dpi = dpi.value_or(kPrintDpi);
  shape.name = "paper " + std::to_string(width) + "x" + std::to_string(height);
  shape.width = width;
  shape.height = height;
  shape.print = true;
  // This is the same 1/6-inch inset as SheetShape, so "print:2480x3508" matches A4 portrait at 300
  // dpi in pixels, but it is named "paper 2480x3508".
  shape.inset = static_cast<unsigned>(std::lround(shape.dpi / 6.0));
  return shape;
}

}  // namespace wmtool
