/*
 * Parses decimal and hexadecimal numbers from definition-value text by walking a character
 * pointer. ScanInts chains ScanInt calls separated by bare commas, and ScanDword parses a prefixed
 * hexadecimal word.
 */
#include "watermark/inifile/value_scan.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace watermark {
namespace {

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A literal character of a format: must be the next byte, no white space.
bool ScanChar(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

}  // namespace

bool ScanInt(const char*& p, int* out) {
  const char* s = p;
  while (IsScanSpace(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!IsDigit(*s)) return false;
  int64_t v = 0;
  // Digits stop being added once v reaches 2^40, so a long digit run cannot overflow int64 and
  // still clamps, e.g. "99999999999999" becomes INT_MAX.
  constexpr int64_t kCap = int64_t{1} << 40;  // beyond the int range either way
  for (; IsDigit(*s); ++s) {
    if (v < kCap) v = v * 10 + (*s - '0');
  }
  if (negative) v = -v;
  *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  // The caller's pointer moves only on success, so a failed scan leaves it where it was.
  p = s;
  return true;
}

int ScanInts(const char* p, int* out, int n) {
  for (int i = 0; i < n; ++i) {
    // For example, "3,4 ,5" with n 3 returns 2, because the space after 4 is not a comma.
    if (i > 0 && !ScanChar(p, ',')) return i;
    if (!ScanInt(p, &out[i])) return i;
  }
  return n;
}

bool ScanDword(const char* p, uint32_t* out) {
  static constexpr char kPrefix[] = "dword:";
  if (std::strncmp(p, kPrefix, sizeof kPrefix - 1) != 0) return false;
  p += sizeof kPrefix - 1;
  while (IsScanSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // "0x" is skipped only when a hex digit follows, so "0x" alone parses as zero.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0)
    p += 2;
  if (HexDigit(*p) < 0) return false;
  uint64_t v = 0;
  for (; HexDigit(*p) >= 0; ++p) {
    v = v * 16 + static_cast<uint64_t>(HexDigit(*p));
    if (v > UINT32_MAX) v = UINT32_MAX + uint64_t{1};  // marks saturation
  }
  uint32_t value = v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
  // For example, "-1" yields 0xffffffff.
  if (negative) value = 0u - value;
  *out = value;
  return true;
}

}  // namespace watermark
