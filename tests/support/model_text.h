#ifndef TESTS_SUPPORT_MODEL_TEXT_H_
#define TESTS_SUPPORT_MODEL_TEXT_H_

#include <string>
#include <vector>

#include "watermark/data/wm_data.h"
#include "watermark/data/wm_data_page.h"

namespace testsupport {

// The stored text of the first text primitive of the page of `type`; empty
// when the page has none.
std::string FirstText(watermark::WMData& data,
                      watermark::WMData::EViewType type);

// The primitives of `page` in page order, as "T:" + text for a text (only
// "T" without `with_texts`) and "I:" + reference for an image.
std::vector<std::string> DescribePage(watermark::WMDataPage& page,
                                      bool with_texts = true);

}  // namespace testsupport

#endif  // TESTS_SUPPORT_MODEL_TEXT_H_
