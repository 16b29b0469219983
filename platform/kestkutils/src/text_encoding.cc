/*
 * Checks and converts text between UTF-8, wide strings and Windows-1252. DecodeOne reads one
 * strictly valid UTF-8 sequence and AppendUtf8 writes one code point; the public functions walk
 * strings with one or the other. Convert reads input that is not valid UTF-8 as Windows-1252.
 */
#include "kcore/text_encoding.h"

#include <cstdint>

namespace kcore {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks a byte without a character.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Picks 1 to 4 bytes by the range of c. For example, 0x20AC is below 0x10000, so it takes three
// bytes: 0xE0|0x2 = 0xE2, 0x80|0x02 = 0x82 and 0x80|0x2C = 0xAC.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one well-formed sequence at s[i]; returns its length, or 0 when
// the bytes there do not form one.
size_t DecodeOne(const std::string& s, size_t i, uint32_t* out) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  size_t len;
  uint32_t c;
  uint32_t min;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the else branch, since they could only
  // start overlong forms or values past 0x10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // min rejects overlong forms. For example, E0 80 80 decodes to 0, which is below 0x800, so the
  // result is 0. Surrogates and values past 0x10FFFF are rejected as well.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *out = c;
  return len;
}

}  // namespace

bool IsValidUtf8(const std::string& s) {
  uint32_t c;
  for (size_t i = 0; i < s.size();) {
    const size_t n = DecodeOne(s, i, &c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool EncodingConverter::Convert(const std::string& in, std::string& out,
                                const char* replacement) const {
  // Valid UTF-8 is passed through unchanged and reported as true; out may be the same string as
  // in.
  if (IsValidUtf8(in)) {
    if (&out != &in) out = in;
    return true;
  }
  std::string result;
  result.reserve(in.size() + in.size() / 2);
  for (const char ch : in) {
    const unsigned char b = static_cast<unsigned char>(ch);
    uint32_t c = b;
    if (b >= 0x80 && b <= 0x9F) c = kCp1252High[b - 0x80];
    // Bytes with no Windows-1252 character become the replacement, or are dropped when it is null;
    // a 0 byte stays a NUL.
    if (c == 0 && b != 0) {
      if (replacement != nullptr) result += replacement;
    } else {
      AppendUtf8(c, result);
    }
  }
  out.swap(result);
  return false;
}

std::wstring Utf8ToWideStr(const std::string& utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  uint32_t c;
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = DecodeOne(utf8, i, &c);
    // Each byte that starts no valid sequence becomes U+FFFD on its own, and decoding resumes at
    // the next byte.
    if (n == 0) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
      ++i;
    } else {
      out.push_back(static_cast<wchar_t>(c));
      i += n;
    }
  }
  return out;
}

std::string WideStrToUtf8(const std::wstring& wide) {
  std::string out;
  out.reserve(wide.size());
  for (const wchar_t w : wide) {
    uint32_t c = static_cast<uint32_t>(w);
    // Values past 0x10FFFF and surrogate values become U+FFFD before encoding.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    AppendUtf8(c, out);
  }
  return out;
}

}  // namespace kcore
