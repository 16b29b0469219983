/*
 * Base setup context; supplies the default print offset of zero.
 */
#include "watermark/data/wm_setup_info.h"

namespace watermark {

WMSetupInfo::~WMSetupInfo() = default;

void WMSetupInfo::GetPrintOffset(unsigned& x, unsigned& y) {
  x = 0;
  y = 0;
}

}  // namespace watermark
