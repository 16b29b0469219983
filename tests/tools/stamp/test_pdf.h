#ifndef TESTS_TOOLS_STAMP_TEST_PDF_H_
#define TESTS_TOOLS_STAMP_TEST_PDF_H_

#include <string>
#include <vector>

namespace stamptest {

// One page of a PDF document that a test makes.
struct TestPage {
  double width = 595;  // the media box, points
  double height = 842;
  int rotate = 0;  // /Rotate
  // A crop box (x0, y0, x1, y1), when its area is not 0.
  double crop[4] = {0, 0, 0, 0};
  std::string text;  // drawn in Helvetica near the top left; may be empty
  std::string link;  // a URI link annotation over the text; may be empty
  // A black rectangle (x0, y0, x1, y1 in the page's space), drawn when
  // its area is not 0.
  double black[4] = {0, 0, 0, 0};
};

// Writes a PDF document of `pages` to `path` through qpdf's library; with
// `user_password` or `owner_password` not empty, encrypted (AES-256, or
// with `rc4` 128-bit RC4).
void WriteTestPdf(const std::string& path, const std::vector<TestPage>& pages,
                  const std::string& user_password = "",
                  const std::string& owner_password = "", bool rc4 = false);

// What a PDF file's pages are, read back through qpdf's library.
struct PageInfo {
  double width = 0;  // the media box, points
  double height = 0;
  int rotate = 0;
  std::vector<std::string> link_uris;  // of its link annotations
};
std::vector<PageInfo> ReadPageInfo(const std::string& path);

// The text of page `page` (from 1) of a PDF file, as pdftotext reads it.
std::string PageText(const std::string& path, int page);

// The box of the first word `word` on page `page` (from 1) as pdftotext
// -bbox tells it: x0, y0, x1, y1 in points from the top left of the page as
// shown. False when there is none.
bool WordBox(const std::string& path, int page, const std::string& word,
             double box[4]);

// A page rendered by pdftoppm at `dpi`: RGB bytes, rows from the top.
struct Raster {
  unsigned width = 0;
  unsigned height = 0;
  std::string rgb;
  const unsigned char* At(unsigned x, unsigned y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) +
           (size_t{y} * width + x) * 3;
  }
};
Raster RenderPage(const std::string& path, int page, int dpi);

// The standard output of a shell command; empty when it fails.
std::string Output(const std::string& command);

// How many stamps of ours page `page` (from 1) of a PDF file shows: the
// watermark artifacts in its content and in the appearances of its
// watermark annotations whose forms carry our mark.
int OurMarks(const std::string& path, int page,
             const std::string& password = "");

// A throw-away signing certificate in an NSS database of its own, made
// with certutil in `folder` (made when missing), and signing and checking
// with poppler's pdfsig.
class Signer {
 public:
  explicit Signer(const std::string& folder);
  bool ok() const { return ok_; }
  // Signs `in` into `out` in a new signature field `field`.
  bool Sign(const std::string& in, const std::string& out,
            const std::string& field, const std::string& password = "") const;
  // What pdfsig says of the signatures of `path`.
  std::string Check(const std::string& path,
                    const std::string& password = "") const;

 private:
  std::string db_;
  bool ok_ = false;
};

// `path` with a certification of its first signature that allows the
// changes `permissions` says (its DocMDP /P), written through qpdf (which
// invalidates the signature; it is only looked at).
void Certify(const std::string& path, const std::string& out, int permissions);

}  // namespace stamptest

#endif  // TESTS_TOOLS_STAMP_TEST_PDF_H_
