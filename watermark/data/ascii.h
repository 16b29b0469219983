#ifndef WATERMARK_DATA_ASCII_H_
#define WATERMARK_DATA_ASCII_H_

#include <string>

namespace watermark {

// Whether `a` equals `b` when ASCII letters are compared without regard to
// case (other bytes must be equal).
inline bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace watermark

#endif  // WATERMARK_DATA_ASCII_H_
