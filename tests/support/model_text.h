#ifndef TESTS_SUPPORT_MODEL_TEXT_H_
#define TESTS_SUPPORT_MODEL_TEXT_H_

#include <string>

#include "watermark/data/wm_data.h"

namespace testsupport {

// The stored text of the first text primitive of the page of `type`; empty
// when the page has none.
std::string FirstText(watermark::WMData& data,
                      watermark::WMData::EViewType type);

}  // namespace testsupport

#endif  // TESTS_SUPPORT_MODEL_TEXT_H_
