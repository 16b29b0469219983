#ifndef TOOLS_WATERMARK_STAMP_PDF_PAGE_GEOMETRY_H_
#define TOOLS_WATERMARK_STAMP_PDF_PAGE_GEOMETRY_H_

#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>

#include "tools/watermark/stamp/pdf_stamper.h"

namespace wmtool {

// Where a page is and how it is shown.
struct PageGeometry {
  double box[4] = {0, 0, 0, 0};  // the visible area, user space
  int rotate = 0;                // 0, 90, 180 or 270, clockwise
  double user_unit = 1.0;        // points per unit of user space
  ShownPageSize shown;           // points
};

// `box` as (x0, y0, x1, y1) with x0 <= x1 and y0 <= y1; false when it is
// not an array of four finite numbers.
bool ReadPdfBox(QPDFObjectHandle box, double out[4]);

// The geometry of `page` (page `number`, from 1, for messages): its crop
// box clipped to its media box, its /Rotate (a multiple of 90, else none)
// and /UserUnit. Throws PdfFailure for a page without a valid media box or
// without area.
PageGeometry GeometryOf(QPDFPageObjectHelper& page, size_t number);

// A number as PDF content writes it: fixed point, no exponent.
std::string PdfNumber(double v);

// The "cm" operator that lays a form of `width` x `height` units of its
// own space over the page's visible area so that it stands upright as the
// page is shown: the form is scaled to the shown size, then turned back by
// the page's rotation.
std::string PlacementMatrix(const PageGeometry& g, double width, double height);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_PDF_PAGE_GEOMETRY_H_
