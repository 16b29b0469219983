/*
 * Turns a page's boxes, rotation and user unit into the area a viewer shows, and turns that area
 * into the "cm" operator that lays a stamp form over it. GeometryOf reads both boxes through
 * ReadPdfBox, clips the crop box to the media box, normalises /Rotate and scales by /UserUnit to
 * get the shown size in points. PlacementMatrix takes that geometry and the form's own width and
 * height, and writes its six numbers through PdfNumber.
 */
#include "tools/watermark/stamp/pdf_page_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/watermark/stamp/pdf_failure.h"

namespace wmtool {

bool ReadPdfBox(QPDFObjectHandle box, double out[4]) {
  if (!box.isArray() || box.getArrayNItems() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle v = box.getArrayItem(i);
    if (!v.isNumber()) return false;
    out[i] = v.getNumericValue();
    if (!std::isfinite(out[i])) return false;
  }
  // Corners may come in either order, so [612 792 0 0] becomes [0 0 612 792].
  if (out[0] > out[2]) std::swap(out[0], out[2]);
  if (out[1] > out[3]) std::swap(out[1], out[3]);
  return true;
}

PageGeometry GeometryOf(QPDFPageObjectHelper& page, size_t number) {
  PageGeometry g;
  double media[4];
  if (!ReadPdfBox(page.getMediaBox(), media)) {
    throw PdfFailure("page " + std::to_string(number) +
                     " has no valid media box");
  }
  double crop[4];
  // A missing or malformed crop box falls back to the media box.
  if (!ReadPdfBox(page.getCropBox(), crop)) std::copy(media, media + 4, crop);
  // Viewers show the crop box clipped to the media box.
  g.box[0] = std::max(crop[0], media[0]);
  g.box[1] = std::max(crop[1], media[1]);
  g.box[2] = std::min(crop[2], media[2]);
  g.box[3] = std::min(crop[3], media[3]);
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  if (rotate.isInteger()) {
    // Viewers ignore a rotation that is not a multiple of 90.
    const long long r = ((rotate.getIntValue() % 360) + 360) % 360;
    g.rotate = r % 90 == 0 ? static_cast<int>(r) : 0;
  }
  // Read from the page dictionary itself; a non-positive or non-finite value keeps the default 1.
  QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
  if (unit.isNumber() && unit.getNumericValue() > 0 &&
      std::isfinite(unit.getNumericValue())) {
    g.user_unit = unit.getNumericValue();
  }
  const double w = (g.box[2] - g.box[0]) * g.user_unit;
  const double h = (g.box[3] - g.box[1]) * g.user_unit;
  // A crop box lying outside the media box leaves a negative width or height after clipping, and
  // is refused here.
  if (!(w > 0) || !(h > 0)) {
    throw PdfFailure("page " + std::to_string(number) +
                     " has no area to stamp (its crop box is empty)");
  }
  // A 612 x 792 page with /Rotate 90 is shown as 792 x 612.
  const bool sideways = g.rotate == 90 || g.rotate == 270;
  g.shown.width = sideways ? h : w;
  g.shown.height = sideways ? w : h;
  return g;
}

std::string PdfNumber(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string PlacementMatrix(const PageGeometry& g, double width,
                            double height) {
  // Shown size in user space units, per unit of the form.
  const double sx = g.shown.width / g.user_unit / width;
  // The shown size is in points, but cm works in user space, hence the division by user_unit.
  const double sy = g.shown.height / g.user_unit / height;
  const double x0 = g.box[0], y0 = g.box[1];
  const double w = g.box[2] - g.box[0], h = g.box[3] - g.box[1];
  double m[6];
  switch (g.rotate) {
    case 90:  // shown (X, Y) = (y, w - x)
      // Form (0,0) lands on the box's lower-right corner (x0+w, y0), and form (width,0) lands on
      // (x0+w, y0+h), because for a sideways page sx*width equals h.
      m[0] = 0, m[1] = sx, m[2] = -sy, m[3] = 0, m[4] = x0 + w, m[5] = y0;
      break;
    case 180:  // shown (X, Y) = (w - x, h - y)
      m[0] = -sx, m[1] = 0, m[2] = 0, m[3] = -sy, m[4] = x0 + w, m[5] = y0 + h;
      break;
    case 270:  // shown (X, Y) = (h - y, x)
      m[0] = 0, m[1] = -sx, m[2] = sy, m[3] = 0, m[4] = x0, m[5] = y0 + h;
      break;
    default:
      m[0] = sx, m[1] = 0, m[2] = 0, m[3] = sy, m[4] = x0, m[5] = y0;
      break;
  }
  std::string text;
  // Gives six space-separated numbers and then "cm", for example "1 0 0 1 0 0 cm".
  for (double v : m) text += PdfNumber(v) + " ";
  return text + "cm";
}

}  // namespace wmtool
