/*
 * Builds, inspects, renders and signs PDF files for stamping tests. WriteTestPdf assembles pages
 * from TestPage values with qpdf and can encrypt them. ReadPageInfo and OurMarks read structure
 * back through qpdf, while PageText, WordBox and RenderPage run poppler's pdftotext and pdftoppm
 * through Output, which collects a shell command's standard output. Signer's constructor makes the
 * NSS database whose path Sign and Check pass to pdfsig, and ok() reports whether both certutil
 * steps succeeded. Certify turns a signed file's first form field into a DocMDP certification.
 */
#include "test_pdf.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>

namespace stamptest {
namespace {

// Builds a four-number PDF array, each value a real rounded to three decimal places, used for
// media, crop and annotation boxes.
QPDFObjectHandle Rect(double x0, double y0, double x1, double y1) {
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      QPDFObjectHandle::newReal(x0, 3), QPDFObjectHandle::newReal(y0, 3),
      QPDFObjectHandle::newReal(x1, 3), QPDFObjectHandle::newReal(y1, 3)});
}

// Wraps a shell argument in single quotes so the shell takes it as one word without expanding it.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

void WriteTestPdf(const std::string& path, const std::vector<TestPage>& pages,
                  const std::string& user_password,
                  const std::string& owner_password, bool rc4) {
  QPDF pdf;
  pdf.emptyPDF();
  // One indirect Helvetica font object shared by every page's /F1 entry.
  QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper doc(pdf);
  for (const TestPage& p : pages) {
    std::ostringstream content;
    // The rectangle is drawn whenever its width is not 0; for example black {100, 200, 300, 250}
    // writes "100 200 200 50 re f", a 200 by 50 fill.
    if (p.black[2] - p.black[0] != 0) {
      content << "0 0 0 rg " << p.black[0] << " " << p.black[1] << " "
              << p.black[2] - p.black[0] << " " << p.black[3] - p.black[1]
              << " re f\n";
    }
    // Text is placed 60 points below the top of the crop box when there is one, else the media
    // box. On a default 842-point page that puts the baseline at (40, 782); with crop {50, 50,
    // 400, 500} it goes to (90, 440).
    const bool cropped = p.crop[2] - p.crop[0] != 0;
    const double top = cropped ? p.crop[3] : p.height;
    const double left = cropped ? p.crop[0] : 0;
    const double text_y = top - 60;
    if (!p.text.empty()) {
      content << "BT /F1 14 Tf " << left + 40 << " " << text_y << " Td ("
              << p.text << ") Tj ET\n";
    }
    // The page starts with an empty font dictionary, and /F1 is added next so the content's "/F1"
    // resolves to the shared font.
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /Resources << /Font << >> >> >>"));
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/MediaBox", Rect(0, 0, p.width, p.height));
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&pdf, content.str()));
    // Same test as `cropped`: only a nonzero width adds a /CropBox.
    if (p.crop[2] - p.crop[0] != 0) {
      page.replaceKey("/CropBox",
                      Rect(p.crop[0], p.crop[1], p.crop[2], p.crop[3]));
    }
    if (p.rotate != 0) {
      page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.rotate));
    }
    // The link covers 200 by 20 points starting 4 below the baseline, so the default page's box is
    // 40, 778, 240, 802. It is the page's only annotation, stored as an indirect object.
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
    // False appends the page after those already added, keeping the order of `pages`.
    doc.addPage(QPDFPageObjectHelper(page), false);
  }
  QPDFWriter writer(pdf, path.c_str());
  // `rc4` wins and encrypts even when both passwords are empty. Otherwise AES-256 is used only
  // when a password is given, and the file is left plain when there is none. Every permission flag
  // is granted.
  if (rc4) {
    writer.setR3EncryptionParametersInsecure(
        user_password.c_str(), owner_password.c_str(), true, true, true, true,
        true, true, qpdf_r3p_full);
  } else if (!user_password.empty() || !owner_password.empty()) {
    writer.setR6EncryptionParameters(user_password.c_str(),
                                     owner_password.c_str(), true, true, true,
                                     true, true, true, qpdf_r3p_full, true);
  }
  writer.write();
}

// Sizes come from the media box found through page-tree inheritance. A /Rotate that is not an
// integer leaves 0. Every annotation with an /A /URI string counts, whatever its subtype.
std::vector<PageInfo> ReadPageInfo(const std::string& path) {
  std::vector<PageInfo> infos;
  QPDF pdf;
  pdf.processFile(path.c_str());
  // Pages are visited in document order, so infos[i] describes page i + 1.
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

// Reads the command's output in 64 KiB chunks until end of file. A failed popen and a nonzero exit
// status both give an empty string, the same as a command that printed nothing.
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
  // -f and -l both set to `page` limit extraction to that page, "-" sends the text to standard
  // output, and -q silences messages.
  return Output("pdftotext -q -f " + n + " -l " + n + " " + Quote(path) + " -");
}

bool WordBox(const std::string& path, int page, const std::string& word,
             double box[4]) {
  const std::string n = std::to_string(page);
  const std::string html = Output("pdftotext -q -bbox -f " + n + " -l " + n +
                                  " " + Quote(path) + " -");
  // The first ">word</word>" match is located, then the search backs up to its "<word" opening, so
  // the tag holds that word's attributes only.
  const size_t at = html.find(">" + word + "</word>");
  if (at == std::string::npos) return false;
  const size_t start = html.rfind("<word", at);
  const std::string tag = html.substr(start, at - start);
  const char* keys[4] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
  for (int i = 0; i < 4; ++i) {
    const size_t k = tag.find(keys[i]);
    if (k == std::string::npos) return false;
    // Each key is 6 characters long, so strtod starts at the number, turning xMin="56.5" into
    // 56.5.
    box[i] = std::strtod(tag.c_str() + k + 6, nullptr);
  }
  return true;
}

// With no output root, pdftoppm writes a single binary PPM to standard output, which is parsed
// here.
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
  // After maxval, tellg rests on the one whitespace byte that ends the header, and +1 skips it to
  // the first pixel.
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  raster.rgb = ppm.substr(start);
  // Any other format or a truncated image yields an empty Raster of width 0; a 100 by 50 render
  // must carry exactly 15000 bytes.
  if (raster.rgb.size() != size_t{raster.width} * raster.height * 3) {
    return Raster();
  }
  return raster;
}

// Counts starts of the exact marked-content operator text. Content marks count only when some
// XObject in the page's inherited resources carries /PieceInfo /Libwatermark. Even then, every
// match in the whole page content counts.
int OurMarks(const std::string& path, int page, const std::string& password) {
  static const std::string kArtifact =
      "/Artifact <</Type /Pagination /Subtype /Watermark>> BDC";
  const auto count = [](const std::string& content) {
    int n = 0;
    for (size_t at = content.find(kArtifact); at != std::string::npos;
         at = content.find(kArtifact, at + 1)) {
      ++n;
    }
    return n;
  };
  const auto ours = [](QPDFObjectHandle stream) {
    return stream.isStream() && stream.getDict()
                                    .getKey("/PieceInfo")
                                    .getKey("/Libwatermark")
                                    .isDictionary();
  };
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  // An empty password is passed as null so qpdf tries opening without one.
  pdf.processFile(path.c_str(), password.empty() ? nullptr : password.c_str());
  // at() throws for a page past the end or below 1, since page - 1 then wraps to a huge size_t.
  QPDFPageObjectHelper helper = QPDFPageDocumentHelper(pdf).getAllPages().at(
      static_cast<size_t>(page - 1));
  std::string content;
  Pl_String sink("content", nullptr, content);
  // Sends the decoded data of all the page's content streams into `content` as one string.
  helper.pipeContents(&sink);
  // Marks drawn by a form of ours only.
  bool forms_ours = false;
  QPDFObjectHandle xobjects =
      helper.getAttribute("/Resources", false).getKey("/XObject");
  if (xobjects.isDictionary()) {
    for (const std::string& key : xobjects.getKeys()) {
      forms_ours |= ours(xobjects.getKey(key));
    }
  }
  int marks = forms_ours ? count(content) : 0;
  QPDFObjectHandle annots = helper.getObjectHandle().getKey("/Annots");
  if (annots.isArray()) {
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (!annot.getKey("/Subtype").isNameAndEquals("/Watermark")) continue;
      QPDFObjectHandle appearance = annot.getKey("/AP").getKey("/N");
      if (!ours(appearance)) continue;
      // Decodes the appearance stream with the generalized filters so compressed streams can be
      // searched as text.
      const std::shared_ptr<Buffer> data =
          appearance.getStreamData(qpdf_dl_generalized);
      marks += count(std::string(
          reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
    }
  }
  return marks;
}

// The "sql:" prefix selects NSS's SQLite database format, and mkdir failing on an existing folder
// is ignored. The first certutil call makes the database with no password. The second runs only if
// the first succeeded: it writes 64 random bytes as key-generation noise and creates a self-signed
// 2048-bit RSA certificate named "signer" with trust CT,C,C. ok_ is true only when both exit 0.
Signer::Signer(const std::string& folder) : db_("sql:" + folder) {
  ::mkdir(folder.c_str(), 0700);
  ok_ = std::system(("certutil -N -d " + Quote(db_) +
                     " --empty-password >/dev/null 2>&1")
                        .c_str()) == 0 &&
        std::system(("head -c 64 /dev/urandom > " + Quote(folder + "/noise") +
                     " && certutil -S -d " + Quote(db_) +
                     " -n signer -s 'CN=Throw-away Signer' -x -t CT,C,C -k "
                     "rsa -g 2048 -v 1 -Z SHA256 -z " +
                     Quote(folder + "/noise") +
                     " --keyUsage digitalSignature >/dev/null 2>&1")
                        .c_str()) == 0;
}

// Succeeds exactly when pdfsig exits 0. Its output is discarded, and -upw is added only for a
// nonempty password.
bool Signer::Sign(const std::string& in, const std::string& out,
                  const std::string& field, const std::string& password) const {
  const std::string pw = password.empty() ? "" : " -upw " + Quote(password);
  return std::system(("pdfsig -nssdir " + Quote(db_) + pw +
                      " -add-signature -nick signer "
                      "-new-signature-field-name " +
                      Quote(field) + " " + Quote(in) + " " + Quote(out) +
                      " >/dev/null 2>&1")
                         .c_str()) == 0;
}

// The trailing "; true" makes the shell exit 0, so Output keeps pdfsig's report instead of
// returning it empty.
std::string Signer::Check(const std::string& path,
                          const std::string& password) const {
  const std::string pw = password.empty() ? "" : " -upw " + Quote(password);
  // pdfsig exits 0 only when every signature is valid and trusted; the
  // throw-away certificate is not, so its words are what count.
  return Output("pdfsig -nssdir " + Quote(db_) + pw + " " + Quote(path) +
                " 2>/dev/null; true");
}

// Takes the first entry of /AcroForm /Fields and its /V signature dictionary. It adds a DocMDP
// reference whose /P is `permissions` (1 writes "/P 1") and points the catalog's /Perms /DocMDP at
// that same dictionary. The file is written whole, not as an incremental update.
void Certify(const std::string& path, const std::string& out, int permissions) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle field =
      root.getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
  QPDFObjectHandle value = field.getKey("/V");
  QPDFObjectHandle reference = QPDFObjectHandle::parse(
      "<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type "
      "/TransformParams /V /1.2 /P " +
      std::to_string(permissions) + " >> >>");
  value.replaceKey("/Reference", QPDFObjectHandle::newArray(
                                     std::vector<QPDFObjectHandle>{reference}));
  QPDFObjectHandle perms = QPDFObjectHandle::newDictionary();
  perms.replaceKey("/DocMDP", value);
  root.replaceKey("/Perms", perms);
  QPDFWriter writer(pdf, out.c_str());
  writer.write();
}

}  // namespace stamptest
