#include "tools/watermark/stamp/pdf_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <utility>
#include <vector>

namespace wmtool {
namespace {

// A stamp read into the document's reader: its bytes and its reader stay
// alive until the document is written, which copies the stamp's streams
// from them.
struct Stamp {
  std::string bytes;
  std::unique_ptr<QPDF> pdf;
  QPDFObjectHandle form;  // the form XObject, copied into the document
  double width = 0;       // its bounding box, points
  double height = 0;
  std::string name;  // the resource name it got on the last page
};

// A failure with a message of our own; qpdf's exceptions carry theirs.
struct StampError : std::exception {
  explicit StampError(std::string text) : message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// `box` as (x0, y0, x1, y1) with x0 <= x1 and y0 <= y1; false when it is
// not an array of four finite numbers.
bool ReadBox(QPDFObjectHandle box, double out[4]) {
  if (!box.isArray() || box.getArrayNItems() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle v = box.getArrayItem(i);
    if (!v.isNumber()) return false;
    out[i] = v.getNumericValue();
    if (!std::isfinite(out[i])) return false;
  }
  if (out[0] > out[2]) std::swap(out[0], out[2]);
  if (out[1] > out[3]) std::swap(out[1], out[3]);
  return true;
}

// Where a page is and how it is shown.
struct PageGeometry {
  double box[4] = {0, 0, 0, 0};  // the visible area, user space
  int rotate = 0;                // 0, 90, 180 or 270, clockwise
  double user_unit = 1.0;        // points per unit of user space
  ShownPageSize shown;           // points
};

PageGeometry GeometryOf(QPDFPageObjectHelper& page, size_t number) {
  PageGeometry g;
  double media[4];
  if (!ReadBox(page.getMediaBox(), media)) {
    throw StampError("page " + std::to_string(number) +
                     " has no valid media box");
  }
  double crop[4];
  if (!ReadBox(page.getCropBox(), crop)) std::copy(media, media + 4, crop);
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
  QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
  if (unit.isNumber() && unit.getNumericValue() > 0 &&
      std::isfinite(unit.getNumericValue())) {
    g.user_unit = unit.getNumericValue();
  }
  const double w = (g.box[2] - g.box[0]) * g.user_unit;
  const double h = (g.box[3] - g.box[1]) * g.user_unit;
  if (!(w > 0) || !(h > 0)) {
    throw StampError("page " + std::to_string(number) +
                     " has no area to stamp (its crop box is empty)");
  }
  const bool sideways = g.rotate == 90 || g.rotate == 270;
  g.shown.width = sideways ? h : w;
  g.shown.height = sideways ? w : h;
  return g;
}

// A number as PDF content writes it: fixed point, no exponent.
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// The matrix that lays a form of `stamp`'s size over the page's visible
// area so that it stands upright as the page is shown: the form is scaled
// to the shown size, then turned back by the page's rotation.
std::string PlacementMatrix(const PageGeometry& g, const Stamp& stamp) {
  // Shown size in user space units, per unit of the form.
  const double sx = g.shown.width / g.user_unit / stamp.width;
  const double sy = g.shown.height / g.user_unit / stamp.height;
  const double x0 = g.box[0], y0 = g.box[1];
  const double w = g.box[2] - g.box[0], h = g.box[3] - g.box[1];
  double m[6];
  switch (g.rotate) {
    case 90:  // shown (X, Y) = (y, w - x)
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
  for (double v : m) text += Number(v) + " ";
  return text + "cm";
}

// Reads the stamp made for `size` and copies its first page, as a form
// XObject, into `pdf`.
std::unique_ptr<Stamp> LoadStamp(QPDF& pdf, const ShownPageSize& size,
                                 const StampMaker& make_stamp) {
  auto stamp = std::make_unique<Stamp>();
  std::string error;
  if (!make_stamp(size, &stamp->bytes, &error)) throw StampError(error);
  stamp->pdf = std::make_unique<QPDF>();
  stamp->pdf->setSuppressWarnings(true);
  stamp->pdf->processMemoryFile("stamp", stamp->bytes.data(),
                                stamp->bytes.size());
  std::vector<QPDFPageObjectHelper> pages =
      QPDFPageDocumentHelper(*stamp->pdf).getAllPages();
  double box[4];
  if (pages.empty() || !ReadBox(pages[0].getMediaBox(), box) ||
      box[2] - box[0] <= 0 || box[3] - box[1] <= 0) {
    throw StampError("the stamp made for the page has no page");
  }
  QPDFObjectHandle form = pages[0].getFormXObjectForPage(false);
  // The form's own space starts at the page's corner.
  form.replaceKey("/BBox",
                  QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                      QPDFObjectHandle::newReal(box[0], 6),
                      QPDFObjectHandle::newReal(box[1], 6),
                      QPDFObjectHandle::newReal(box[2], 6),
                      QPDFObjectHandle::newReal(box[3], 6)}));
  form.replaceKey(
      "/Matrix",
      QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
          QPDFObjectHandle::newInteger(1), QPDFObjectHandle::newInteger(0),
          QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(1),
          QPDFObjectHandle::newReal(-box[0], 6),
          QPDFObjectHandle::newReal(-box[1], 6)}));
  stamp->form = pdf.copyForeignObject(form);
  stamp->width = box[2] - box[0];
  stamp->height = box[3] - box[1];
  return stamp;
}

// The page's resource dictionary of XObjects, made when it has none.
QPDFObjectHandle XObjectsOf(QPDFPageObjectHelper& page, size_t number,
                            QPDFObjectHandle* resources) {
  *resources = page.getAttribute("/Resources", true);
  if (resources->isNull()) {
    *resources = QPDFObjectHandle::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", *resources);
  }
  if (!resources->isDictionary()) {
    throw StampError("page " + std::to_string(number) +
                     " has resources that are not a dictionary");
  }
  QPDFObjectHandle xobjects = resources->getKey("/XObject");
  if (xobjects.isNull()) {
    xobjects = QPDFObjectHandle::newDictionary();
    resources->replaceKey("/XObject", xobjects);
    xobjects = resources->getKey("/XObject");
  }
  if (!xobjects.isDictionary()) {
    throw StampError("page " + std::to_string(number) +
                     " has an XObject resource that is not a dictionary");
  }
  return xobjects;
}

// The name under which `page` reaches `stamp`'s form, added to its
// resources when needed. Pages often share one resource dictionary: the
// name the stamp got on an earlier page is used again when it already
// means that form there.
std::string NameOnPage(QPDFPageObjectHelper& page, size_t number,
                       Stamp& stamp) {
  QPDFObjectHandle resources;
  QPDFObjectHandle xobjects = XObjectsOf(page, number, &resources);
  if (!stamp.name.empty()) {
    QPDFObjectHandle there = xobjects.getKey(stamp.name);
    if (there.isIndirect() && there.getObjGen() == stamp.form.getObjGen()) {
      return stamp.name;
    }
  }
  int suffix = 0;
  stamp.name = resources.getUniqueResourceName("/WmStamp", suffix);
  xobjects.replaceKey(stamp.name, stamp.form);
  return stamp.name;
}

// Stamps every page of `pdf` and returns the document written.
std::string StampPages(QPDF& pdf, const StampMaker& make_stamp,
                       StampPlane plane) {
  std::map<std::pair<double, double>, std::unique_ptr<Stamp>> stamps;
  std::vector<QPDFPageObjectHelper> pages =
      QPDFPageDocumentHelper(pdf).getAllPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    QPDFPageObjectHelper& page = pages[i];
    const PageGeometry g = GeometryOf(page, i + 1);
    std::unique_ptr<Stamp>& stamp =
        stamps[std::make_pair(g.shown.width, g.shown.height)];
    if (!stamp) stamp = LoadStamp(pdf, g.shown, make_stamp);
    const std::string draw = "q " + PlacementMatrix(g, *stamp) + " " +
                             NameOnPage(page, i + 1, *stamp) + " Do Q\n";
    if (plane == StampPlane::kUnder) {
      page.addPageContents(QPDFObjectHandle::newStream(&pdf, draw), true);
    } else {
      // The page's content may leave its graphics state changed: it is
      // wrapped in q ... Q so that the stamp starts from the page's own.
      page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
      page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n" + draw),
                           false);
    }
  }
  std::string written;
  Pl_String sink("stamped", nullptr, written);
  QPDFWriter writer(pdf);
  writer.setOutputPipeline(&sink);
  writer.write();
  if (pdf.anyWarnings()) {
    throw StampError("it is damaged: " +
                     pdf.getWarnings().front().getMessageDetail());
  }
  return written;
}

[[nodiscard]] bool StampPdfDocument(const std::string& input,
                                    const StampMaker& make_stamp,
                                    StampPlane plane, std::string* out,
                                    std::string* error) {
  out->clear();
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(input.c_str());
    if (pdf.isEncrypted()) {
      *error =
          "it is encrypted; stamping would have to remove or redo its "
          "protection, so it is left alone";
      return false;
    }
    if (pdf.anyWarnings()) {
      *error = "it is damaged: " + pdf.getWarnings().front().getMessageDetail();
      return false;
    }
    *out = StampPages(pdf, make_stamp, plane);
    return true;
  } catch (const QPDFExc& e) {
    const std::string detail =
        e.getMessageDetail().empty() ? e.what() : e.getMessageDetail();
    *error = e.getErrorCode() == qpdf_e_password
                 ? "it is encrypted and needs a password"
                 : "it is damaged: " + detail;
  } catch (const std::exception& e) {
    *error = e.what();
  }
  return false;
}

}  // namespace
}  // namespace wmtool

// The module's one entry point (see pdf_overlay.h).
extern "C" __attribute__((visibility("default"))) wmtool::StampPdfFunction
WatermarkPdfStamper() {
  return &wmtool::StampPdfDocument;
}
