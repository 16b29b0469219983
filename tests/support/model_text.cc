#include "support/model_text.h"

#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace testsupport {

std::string FirstText(watermark::WMData& data,
                      watermark::WMData::EViewType type) {
  watermark::WMDataPage::iterator it;
  const auto* text = static_cast<watermark::WMDataTextPrimitive*>(
      data.GetPage(type).GetFirstPrimitive(
          it, watermark::WMDataPage::eTextPrimitive));
  return text != nullptr ? text->GetText() : std::string();
}

}  // namespace testsupport
