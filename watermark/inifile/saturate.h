#ifndef WATERMARK_INIFILE_SATURATE_H_
#define WATERMARK_INIFILE_SATURATE_H_

#include <climits>
#include <cmath>

namespace watermark {

// `v` truncated toward zero to an int, saturating at INT_MIN and INT_MAX;
// NaN gives 0. Every double that the component stores as a 32-bit integer
// goes through here, so no value read from a file can make the conversion
// undefined.
inline int SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace watermark

#endif  // WATERMARK_INIFILE_SATURATE_H_
