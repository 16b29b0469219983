/*
 * Turns option texts into numbers, sizes, offsets, resolutions, flags and preference keys. Each
 * parser writes its output only once the whole text has passed.
 */
#include "tools/watermark/cli/options.h"

#include <cmath>
#include <cstdlib>

namespace wmtool {
namespace {

constexpr char kPreferencePrefix[] = "General/Watermarks/";

// Splits `text` at the first `separator` into two unsigned numbers.
bool ParsePair(const std::string& text, char separator, unsigned min,
               unsigned max, unsigned* a, unsigned* b) {
  // Both halves must be in range before either output is written, so "10x0" with min 1 leaves a
  // and b unchanged.
  const size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  unsigned x = 0;
  unsigned y = 0;
  if (!ParseUnsigned(text.substr(0, at), max, &x) ||
      !ParseUnsigned(text.substr(at + 1), max, &y) || x < min || y < min) {
    return false;
  }
  *a = x;
  *b = y;
  return true;
}

}  // namespace

std::string PreferenceKey(const std::string& name) {
  std::string short_name = name;
  const std::string prefix = kPreferencePrefix;
  // Strips the long prefix when present, so "show_when_viewing" and
  // "General/Watermarks/show_when_viewing" both give the long form.
  if (short_name.compare(0, prefix.size(), prefix) == 0) {
    short_name = short_name.substr(prefix.size());
  }
  if (short_name != "show_when_viewing" && short_name != "show_when_printing") {
    return std::string();
  }
  return prefix + short_name;
}

bool ParseUnsigned(const std::string& text, unsigned max, unsigned* value) {
  // Only digits pass, so there is no sign and no spaces. Leading zeros are allowed ("007" is 7),
  // and more than ten digits are rejected before any are added up.
  if (text.empty() || text.size() > 10) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  *value = static_cast<unsigned>(v);
  return true;
}

bool ParseSize(const std::string& text, Size* size) {
  unsigned w = 0;
  unsigned h = 0;
  if (!ParsePair(text, 'x', 1, kMaxSide, &w, &h)) return false;
  size->width = w;
  size->height = h;
  return true;
}

bool ParseOffset(const std::string& text, unsigned* x, unsigned* y) {
  return ParsePair(text, ',', 0, kMaxSide, x, y);
}

bool ParseDpi(const std::string& text, float* dpi) {
  if (text.empty() || text.size() > 32) return false;
  for (char c : text) {
    // Only digits and dots pass, so strtod never sees a sign, an exponent, "inf" or "nan". The end
    // check then rejects "1.2.3", and "." fails because nothing converts.
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(v) || v < 1.0 ||
      v > 19200.0) {
    return false;
  }
  *dpi = static_cast<float>(v);
  return true;
}

bool ParseBool(const std::string& text, bool* value) {
  if (text == "true") {
    *value = true;
  } else if (text == "false") {
    *value = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace wmtool
