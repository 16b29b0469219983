#include "tools/watermark/lint/lint_text.h"

#include <cstdio>

namespace wmtool {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at s[i] and may be shown as it is, or 0 when there is none.
size_t Utf8SequenceLength(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // bounds of the second byte
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    n = 2;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    n = 3;
    if (b0 == 0xe0) lo = 0xa0;  // no overlong forms
    if (b0 == 0xed) hi = 0x9f;  // no surrogates
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    n = 4;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  }
  // C1 controls and the line and paragraph separators are escaped too: a
  // terminal may take them for line breaks.
  if (b0 == 0xc2 && byte(i + 1) <= 0x9f) return 0;
  if (b0 == 0xe2 && byte(i + 1) == 0x80 &&
      (byte(i + 2) == 0xa8 || byte(i + 2) == 0xa9))
    return 0;
  return n;
}

// `s` for a one-line message (see Quote); `quoted` escapes the quote and
// backslash as well.
std::string Escape(const std::string& s, size_t limit, bool quoted) {
  std::string out;
  size_t i = 0;
  while (i < s.size() && i < limit) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    if (quoted && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
      ++i;
    } else if (u >= 0x20 && u < 0x7f) {
      out += c;
      ++i;
    } else if (const size_t n = u >= 0x80 ? Utf8SequenceLength(s, i) : 0;
               n > 0) {
      out.append(s, i, n);
      i += n;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
      ++i;
    }
  }
  if (i < s.size()) out += "...";
  return out;
}

}  // namespace

std::string TrimBlanks(const std::string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

std::string ToLowerAscii(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string Quote(const std::string& s, size_t limit) {
  return "\"" + Escape(s, limit, true) + "\"";
}

std::string OneLine(const std::string& s, size_t limit) {
  return Escape(s, limit, false);
}

std::vector<std::string> PropertyReferences(const std::string& text) {
  std::vector<std::string> references;
  size_t from = 0;
  while (true) {
    const size_t open = text.find('<', from);
    if (open == std::string::npos) break;
    const size_t close = text.find('>', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) {
      references.push_back(text.substr(open, close - open + 1));
    }
    from = close + 1;
  }
  return references;
}

}  // namespace wmtool
