#include "test_pdf.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>

namespace stamptest {
namespace {

QPDFObjectHandle Rect(double x0, double y0, double x1, double y1) {
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      QPDFObjectHandle::newReal(x0, 3), QPDFObjectHandle::newReal(y0, 3),
      QPDFObjectHandle::newReal(x1, 3), QPDFObjectHandle::newReal(y1, 3)});
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

void WriteTestPdf(const std::string& path, const std::vector<TestPage>& pages,
                  const std::string& user_password,
                  const std::string& owner_password) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper doc(pdf);
  for (const TestPage& p : pages) {
    std::ostringstream content;
    if (p.black[2] - p.black[0] != 0) {
      content << "0 0 0 rg " << p.black[0] << " " << p.black[1] << " "
              << p.black[2] - p.black[0] << " " << p.black[3] - p.black[1]
              << " re f\n";
    }
    const bool cropped = p.crop[2] - p.crop[0] != 0;
    const double top = cropped ? p.crop[3] : p.height;
    const double left = cropped ? p.crop[0] : 0;
    const double text_y = top - 60;
    if (!p.text.empty()) {
      content << "BT /F1 14 Tf " << left + 40 << " " << text_y << " Td ("
              << p.text << ") Tj ET\n";
    }
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /Resources << /Font << >> >> >>"));
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/MediaBox", Rect(0, 0, p.width, p.height));
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&pdf, content.str()));
    if (p.crop[2] - p.crop[0] != 0) {
      page.replaceKey("/CropBox",
                      Rect(p.crop[0], p.crop[1], p.crop[2], p.crop[3]));
    }
    if (p.rotate != 0) {
      page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.rotate));
    }
    if (!p.link.empty()) {
      QPDFObjectHandle annot = QPDFObjectHandle::parse(
          "<< /Type /Annot /Subtype /Link /Border [0 0 0] /A << /S /URI >> "
          ">>");
      annot.replaceKey("/Rect",
                       Rect(left + 40, text_y - 4, left + 240, text_y + 16));
      annot.getKey("/A").replaceKey("/URI",
                                    QPDFObjectHandle::newString(p.link));
      page.replaceKey("/Annots",
                      QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                          pdf.makeIndirectObject(annot)}));
    }
    doc.addPage(QPDFPageObjectHelper(page), false);
  }
  QPDFWriter writer(pdf, path.c_str());
  if (!user_password.empty() || !owner_password.empty()) {
    writer.setR6EncryptionParameters(user_password.c_str(),
                                     owner_password.c_str(), true, true, true,
                                     true, true, true, qpdf_r3p_full, true);
  }
  writer.write();
}

std::vector<PageInfo> ReadPageInfo(const std::string& path) {
  std::vector<PageInfo> infos;
  QPDF pdf;
  pdf.processFile(path.c_str());
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    PageInfo info;
    const QPDFObjectHandle::Rectangle box =
        page.getMediaBox().getArrayAsRectangle();
    info.width = box.urx - box.llx;
    info.height = box.ury - box.lly;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger()) info.rotate = rotate.getIntValueAsInt();
    QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) annots = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle annot : annots.aitems()) {
      QPDFObjectHandle uri = annot.getKey("/A").getKey("/URI");
      if (uri.isString()) info.link_uris.push_back(uri.getStringValue());
    }
    infos.push_back(info);
  }
  return infos;
}

std::string Output(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    out.append(buffer, n);
  }
  return ::pclose(pipe) == 0 ? out : std::string();
}

std::string PageText(const std::string& path, int page) {
  const std::string n = std::to_string(page);
  return Output("pdftotext -q -f " + n + " -l " + n + " " + Quote(path) + " -");
}

bool WordBox(const std::string& path, int page, const std::string& word,
             double box[4]) {
  const std::string n = std::to_string(page);
  const std::string html = Output("pdftotext -q -bbox -f " + n + " -l " + n +
                                  " " + Quote(path) + " -");
  const size_t at = html.find(">" + word + "</word>");
  if (at == std::string::npos) return false;
  const size_t start = html.rfind("<word", at);
  const std::string tag = html.substr(start, at - start);
  const char* keys[4] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
  for (int i = 0; i < 4; ++i) {
    const size_t k = tag.find(keys[i]);
    if (k == std::string::npos) return false;
    box[i] = std::strtod(tag.c_str() + k + 6, nullptr);
  }
  return true;
}

Raster RenderPage(const std::string& path, int page, int dpi) {
  Raster raster;
  const std::string n = std::to_string(page);
  const std::string ppm = Output("pdftoppm -q -r " + std::to_string(dpi) +
                                 " -f " + n + " -l " + n + " " + Quote(path));
  // "P6\nW H\n255\n" and the pixels.
  std::istringstream header(ppm);
  std::string magic;
  unsigned maxval = 0;
  header >> magic >> raster.width >> raster.height >> maxval;
  if (magic != "P6" || maxval != 255) return Raster();
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  raster.rgb = ppm.substr(start);
  if (raster.rgb.size() != size_t{raster.width} * raster.height * 3) {
    return Raster();
  }
  return raster;
}

}  // namespace stamptest
