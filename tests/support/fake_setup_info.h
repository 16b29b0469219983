#ifndef TESTS_SUPPORT_FAKE_SETUP_INFO_H_
#define TESTS_SUPPORT_FAKE_SETUP_INFO_H_

#include <string>
#include <vector>

#include "attrs/text_attr.h"
#include "kcore/smart_ptr.h"
#include "kgeom/geometry.h"
#include "watermark/data/wm_setup_info.h"

namespace testsupport {

// A drawing surface with fixed answers, recording the calls made to it
// and the last text attribute it was asked to measure.
class FakeSetupInfo : public watermark::WMSetupInfo {
 public:
  kgeom::DVec2 page_size{1000, 800};
  float resolution = 300.0f;
  kgeom::DVec2 extent{0, 0};
  unsigned print_dx = 0;
  unsigned print_dy = 0;
  std::string replaced_prefix;  // prepended to every text

  std::vector<std::string> calls;
  kcore::SmartPtr<attrs::TextAttr> last_font;
  std::string last_measured;

  kgeom::DVec2 GetPageSize() override {
    calls.push_back("GetPageSize");
    return page_size;
  }
  std::string ReplaceText(const std::string& text, const std::string&,
                          const std::string&) override {
    calls.push_back("ReplaceText");
    return replaced_prefix + text;
  }
  float GetResolution() override {
    calls.push_back("GetResolution");
    return resolution;
  }
  kgeom::DVec2 GetTextExtent(const std::string& text,
                             kcore::SmartPtr<attrs::TextAttr>& font) override {
    calls.push_back("GetTextExtent");
    last_font = font;
    last_measured = text;
    return extent;
  }
  void GetPrintOffset(unsigned& x, unsigned& y) override {
    calls.push_back("GetPrintOffset");
    x = print_dx;
    y = print_dy;
  }
};

}  // namespace testsupport

#endif  // TESTS_SUPPORT_FAKE_SETUP_INFO_H_
