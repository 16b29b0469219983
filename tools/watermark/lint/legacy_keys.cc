#include "tools/watermark/lint/legacy_keys.h"

#include <climits>
#include <cstdint>

#include "tools/watermark/lint/lint_text.h"
#include "tools/watermark/lint/value_check.h"

namespace wmtool {
namespace {

// The reading of a difference of two ints that the writer saturates.
int64_t SaturatedDifference(int a, int b) {
  const int64_t d = int64_t{a} - int64_t{b};
  return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : d;
}

std::string Head(const char* key, const std::string& digits,
                 const std::string& value) {
  return std::string("legacy ") + key + digits + " " + Quote(value);
}

std::string EmptyKey(const char* key, const std::string& digits) {
  return std::string("legacy ") + key + digits +
         " is empty and changes nothing";
}

}  // namespace

std::string DescribePos(const std::string& digits, const std::string& value) {
  if (value.empty()) return EmptyKey("pos", digits);
  const std::string& n = digits;
  if (EqualsIgnoringCase(value, "center")) {
    return Head("pos", n, value) + " becomes textxbasetype" + n +
           "=center, textybasetype" + n + "=center, justification" + n +
           "=center, textbasexy" + n + "=0, 0 (replacing those keys)";
  }
  // What the scan does not reach stays 0.
  const ScannedNumbers scan = ScanNumbers(value, 2);
  const int x = scan.count >= 1 ? scan.values[0] : 0;
  const int y = scan.count >= 2 ? scan.values[1] : 0;
  std::string message = Head("pos", n, value) + " becomes textunittype" + n +
                        "=dpipixel, textxbasetype" + n +
                        "=left, textybasetype" + n + "=top, justification" + n +
                        "=left, textbasexy" + n + "=" + std::to_string(x) +
                        ", " + std::to_string(y) + " (replacing those keys)";
  if (scan.count < 2) {
    message += "; it is not \"x,y\" or \"center\", so missing numbers are 0";
    if (EqualsIgnoringCase(TrimBlanks(value), "center"))
      message += " (did you mean \"center\"?)";
  }
  return message;
}

std::string DescribeEscapement(const std::string& digits,
                               const std::string& value, int angle) {
  if (value.empty()) return EmptyKey("escapement", digits);
  LocatedEntry entry;
  entry.value = value;
  if (ReadIntValue(&entry, 0) == 0) {
    return Head("escapement", digits, value) +
           " changes nothing: only a number other than 0 makes the text "
           "diagonal";
  }
  return Head("escapement", digits, value) + " becomes diagonal" + digits +
         "=true at angle " + std::to_string(angle) +
         "; its number is not the angle";
}

std::string DescribeFrame(const std::string& digits, const std::string& value) {
  if (value.empty()) return EmptyKey("frame", digits);
  const std::string& n = digits;
  if (EqualsIgnoringCase(value, "center")) {
    return Head("frame", n, value) + " becomes imageunittype" + n +
           "=dpipixel, imagexbasetype" + n + "=center, imageybasetype" + n +
           "=center, usedeltax" + n + "=false, usedeltay" + n +
           "=false, isotropic" + n + "=true (replacing those keys)";
  }
  if (EqualsIgnoringCase(value, "full")) {
    return Head("frame", n, value) + " becomes imageunittype" + n +
           "=percent, imagexbasetype" + n + "=center, imageybasetype" + n +
           "=center, usedeltax" + n + "=true, usedeltay" + n +
           "=true, deltaxy" + n + "=100, 100, isotropic" + n +
           "=true (replacing those keys)";
  }
  // Anything else is read as a box, 0,0,0,0 when it is not one.
  const ScannedNumbers scan = ScanNumbers(value, 4);
  const bool is_box = scan.count == 4;
  const int* v = scan.values;
  const int x0 = is_box ? v[0] : 0;
  const int y0 = is_box ? v[1] : 0;
  const int64_t w = is_box ? SaturatedDifference(v[2], v[0]) : 0;
  const int64_t h = is_box ? SaturatedDifference(v[3], v[1]) : 0;
  std::string message =
      Head("frame", n, value) + " becomes imageunittype" + n +
      "=dpipixel, imagexbasetype" + n + "=left, imageybasetype" + n +
      "=top, imagebasexy" + n + "=" + std::to_string(x0) + ", " +
      std::to_string(y0) + ", usedeltax" + n + "=true, usedeltay" + n +
      "=true, deltaxy" + n + "=" + std::to_string(w) + ", " +
      std::to_string(h) + ", isotropic" + n + "=false (replacing those keys)";
  if (!is_box) {
    message +=
        "; it is not \"center\", \"full\" or a box \"x0,y0,x1,y1\", so it "
        "reads as 0,0,0,0";
    const std::string meant = TrimBlanks(value);
    if (EqualsIgnoringCase(meant, "center") ||
        EqualsIgnoringCase(meant, "full")) {
      message += " (did you mean \"" + ToLowerAscii(meant) + "\"?)";
    }
  } else if (w < 0 || h < 0) {
    message += "; its second corner lies left of or above the first";
  }
  return message;
}

}  // namespace wmtool
