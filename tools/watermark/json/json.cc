/*
 * Serializes a Json tree to indented text. Dump starts Write at indent 0, and Write recurses into
 * items and members two blanks deeper per level, handing numbers to FormatNumber and strings and
 * keys to QuoteJson. QuoteJson copies valid UTF-8 sequences unchanged, checking them with
 * Utf8SequenceLength, and replaces each byte that starts no valid sequence with U+FFFD.
 */
#include "tools/watermark/json/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wmtool {
namespace {

// The length of the valid UTF-8 sequence at `s[i]`, or 0 when none starts
// there (overlong forms, surrogates and values above U+10FFFF included).
size_t Utf8SequenceLength(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  size_t n = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // The first byte sets the length. C0 and C1 could only start overlong two-byte forms, and F5 to
  // FF would start values above U+10FFFF, so those bytes return 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    // Only the second byte is narrowed. After E0 it must be at least A0, since below that the
    // value fits in two bytes. After ED it must be at most 9F, since above that it would be a
    // surrogate. F0 and F4 bound it the same way to stay within U+10000 to U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // This check comes before any continuation byte is read, so a sequence cut off by the end of the
  // string gives 0 instead of reading past it.
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

Json::Json(bool value) : kind_(Kind::kBool), bool_(value) {}
Json::Json(double value) : kind_(Kind::kNumber), number_(value) {}
Json::Json(int value) : kind_(Kind::kNumber), number_(value) {}
Json::Json(unsigned value) : kind_(Kind::kNumber), number_(value) {}
Json::Json(const std::string& value) : kind_(Kind::kString), string_(value) {}
Json::Json(const char* value)
    : kind_(Kind::kString), string_(value == nullptr ? "" : value) {}

Json Json::Object() {
  Json json;
  json.kind_ = Kind::kObject;
  return json;
}

Json Json::Array() {
  Json json;
  json.kind_ = Kind::kArray;
  return json;
}

Json& Json::Set(const std::string& key, Json value) {
  members_.emplace_back(key, std::move(value));
  return *this;
}

Json& Json::Add(Json value) {
  items_.push_back(std::move(value));
  return *this;
}

std::string Json::Dump() const {
  std::string out;
  Write(out, 0);
  return out;
}

void Json::Write(std::string& out, int indent) const {
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  const std::string outer(static_cast<size_t>(indent), ' ');
  switch (kind_) {
    case Kind::kNull:
      out += "null";
      return;
    case Kind::kBool:
      out += bool_ ? "true" : "false";
      return;
    case Kind::kNumber:
      out += std::isfinite(number_) ? FormatNumber(number_) : "null";
      return;
    case Kind::kString:
      out += QuoteJson(string_);
      return;
    case Kind::kArray: {
      // An empty array, or one holding only scalars, goes on one line, as [1, "a", null]. If any
      // item is an array or object, every item gets its own line, as "[\n  [1],\n  {}\n]".
      bool flat = true;
      for (const Json& item : items_) flat = flat && item.IsScalar();
      out += '[';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (flat) {
          if (i > 0) out += ", ";
        } else {
          out += i > 0 ? ",\n" : "\n";
          out += inner;
        }
        items_[i].Write(out, indent + 2);
      }
      if (!flat && !items_.empty()) out += "\n" + outer;
      out += ']';
      return;
    }
    case Kind::kObject:
      out += '{';
      for (size_t i = 0; i < members_.size(); ++i) {
        out += i > 0 ? ",\n" : "\n";
        out += inner + QuoteJson(members_[i].first) + ": ";
        members_[i].second.Write(out, indent + 2);
      }
      if (!members_.empty()) out += "\n" + outer;
      out += '}';
      return;
  }
}

std::string FormatNumber(double value) {
  // Zero is handled first so that -0 prints as 0 and not as the -0 that %.0f would give.
  if (value == 0) return "0";  // also -0
  char buffer[40];
  // Integral values below 1e15 print in fixed notation, so 123.0 gives 123. Larger ones go through
  // %g, so 1e15 gives 1e+15.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  // Tries 1 to 17 significant digits and stops at the first that strtod reads back exactly. 0.1
  // stops at one digit, while 0.1 + 0.2 needs all 17, giving 0.30000000000000004.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

std::string QuoteJson(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t n = Utf8SequenceLength(text, i);
      if (n == 0) {
        // Each bad byte is replaced on its own and the next byte is examined afresh, so a lone
        // 0xFF before 'a' gives U+FFFD followed by a.
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++i;
      } else {
        out.append(text, i, n);
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

}  // namespace wmtool
