/*
 * Turns a watermark data model into strings that tests can compare: the first text on a page, or
 * one entry per primitive in page order. Both walk a page with a WMDataPage::iterator, calling
 * GetFirstPrimitive and then GetNextPrimitive with the same filter.
 */
#include "support/model_text.h"

#include "watermark/data/wm_data_image_primitive.h"
#include "watermark/data/wm_data_page.h"
#include "watermark/data/wm_data_text_primitive.h"

namespace testsupport {

std::string FirstText(watermark::WMData& data,
                      watermark::WMData::EViewType type) {
  watermark::WMDataPage::iterator it;
  // The text filter returns only text primitives, so the cast matches. A page without one gives
  // nullptr and an empty result.
  const auto* text = static_cast<watermark::WMDataTextPrimitive*>(
      data.GetPage(type).GetFirstPrimitive(
          it, watermark::WMDataPage::eTextPrimitive));
  return text != nullptr ? text->GetText() : std::string();
}

std::vector<std::string> DescribePage(watermark::WMDataPage& page,
                                      bool with_texts) {
  std::vector<std::string> out;
  watermark::WMDataPage::iterator it;
  for (watermark::WMDataPrimitive* p =
           page.GetFirstPrimitive(it, watermark::WMDataPage::eAnyPrimitive);
       p != nullptr;
       p = page.GetNextPrimitive(it, watermark::WMDataPage::eAnyPrimitive)) {
    // Any primitive that is not text is described as an image.
    if (p->GetType() != watermark::WMDataPage::eTextPrimitive) {
      out.push_back(
          "I:" + static_cast<watermark::WMDataImagePrimitive*>(p)->GetImage());
    } else if (with_texts) {
      out.push_back("T:" +
                    static_cast<watermark::WMDataTextPrimitive*>(p)->GetText());
    } else {
      out.push_back("T");
    }
  }
  return out;
}

}  // namespace testsupport
