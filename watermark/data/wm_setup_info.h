#ifndef WATERMARK_DATA_WM_SETUP_INFO_H_
#define WATERMARK_DATA_WM_SETUP_INFO_H_

#include <string>

#include "kcore/smart_ptr.h"
#include "kgeom/geometry.h"

namespace attrs {
class TextAttr;
}  // namespace attrs

namespace watermark {

// The context of one model setup, or of one write of a definition with
// its texts replaced: the drawing surface (page size, resolution, print
// offset), text measuring, and the filling in of text variables.
class WMSetupInfo {
 public:
  virtual ~WMSetupInfo();

  // The page size in device pixels; (0, 0) when nothing is drawn.
  virtual kgeom::DVec2 GetPageSize() = 0;

  // `text` with its property references and variables filled in; the
  // formats are those of the definition ("%I:%M%p", "%B %d, %Y" by
  // default). Always terminates, whatever the values hold.
  virtual std::string ReplaceText(const std::string& text,
                                  const std::string& time_format,
                                  const std::string& date_format) = 0;

  // The device resolution in dots per inch; 0 when nothing is drawn.
  virtual float GetResolution() = 0;

  // The width and height in device pixels of `text` laid out in `font`,
  // after the font's rotation; (0, 0) when nothing is drawn.
  virtual kgeom::DVec2 GetTextExtent(
      const std::string& text, kcore::SmartPtr<attrs::TextAttr>& font) = 0;

  // The offset of the printable area on paper; both 0 unless printing.
  virtual void GetPrintOffset(unsigned& x, unsigned& y);
};

}  // namespace watermark

#endif  // WATERMARK_DATA_WM_SETUP_INFO_H_
