/*
 * Parses JSON text by recursive descent over a byte offset into the caller's string. Document
 * skips blanks, reads one value and then requires that only blanks follow. Value dispatches on the
 * first byte to Object, Array, String, Literal or Number, and Object and Array raise the depth by
 * one. Every reader returns false right after Fail records a message with the current offset, and
 * each caller returns at once, so the first failure is the one reported. ReadJson builds into a
 * local value and moves it out only on success.
 */
#include "tools/watermark/json/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace wmtool {
namespace {

// Holds only a reference to the text, so the string must outlive the Reader; ReadJson's argument
// does.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(Json* value) {
    Blanks();
    if (!Value(value, 0)) return false;
    Blanks();
    if (at_ != text_.size()) return Fail("text after the value");
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what) {
    // The offset is wherever at_ stands when Fail is called. Some callers move it back first, to
    // the number's start, the leading zero or the escape letter.
    error_ = what + " at byte " + std::to_string(at_);
    return false;
  }

  void Blanks() {
    // Only the four JSON blanks are skipped. A form feed or vertical tab falls through to Number
    // and fails as not a JSON value.
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool Literal(const char* word) {
    const std::string w = word;
    // compare clips its length at the end of the text, so a cut-off word such as tru also fails
    // here.
    if (text_.compare(at_, w.size(), w) != 0) return Fail("not a JSON value");
    at_ += w.size();
    return true;
  }

  bool Value(Json* value, int depth) {
    if (at_ >= text_.size()) return Fail("the text ends before a value");
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      // The top-level container is entered at depth 0 and becomes 1. So 32 nested levels are read,
      // and the 33rd opening bracket fails here.
      if (depth >= kMaxJsonDepth) return Fail("nesting too deep");
      return c == '{' ? Object(value, depth + 1) : Array(value, depth + 1);
    }
    if (c == '"') {
      std::string s;
      if (!String(&s)) return false;
      *value = Json(s);
      return true;
    }
    if (c == 't' || c == 'f') {
      if (!Literal(c == 't' ? "true" : "false")) return false;
      *value = Json(c == 't');
      return true;
    }
    if (c == 'n') {
      if (!Literal("null")) return false;
      *value = Json();
      return true;
    }
    // Any other byte, including a stray ',' or '}', goes to Number, which reports it as not a JSON
    // value.
    return Number(value);
  }

  bool Object(Json* value, int depth) {
    Json object = Json::Object();
    ++at_;  // '{'
    Blanks();
    // An empty object is accepted only directly after '{'. So {"a": 1,} fails as a key that is not
    // a string.
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      *value = std::move(object);
      return true;
    }
    for (;;) {
      Blanks();
      if (at_ >= text_.size() || text_[at_] != '"') {
        return Fail("an object's key is not a string");
      }
      std::string key;
      if (!String(&key)) return false;
      Blanks();
      if (at_ >= text_.size() || text_[at_] != ':') return Fail("':' missing");
      ++at_;
      Blanks();
      Json member;
      if (!Value(&member, depth)) return false;
      object.Set(key, std::move(member));
      Blanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        *value = std::move(object);
        return true;
      }
      return Fail("',' or '}' missing");
    }
  }

  bool Array(Json* value, int depth) {
    Json array = Json::Array();
    ++at_;  // '['
    Blanks();
    // The same holds for arrays: in [1,] the ']' after the comma reaches Value and fails as not a
    // JSON value.
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      *value = std::move(array);
      return true;
    }
    for (;;) {
      Blanks();
      Json item;
      if (!Value(&item, depth)) return false;
      array.Add(std::move(item));
      Blanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        *value = std::move(array);
        return true;
      }
      return Fail("',' or ']' missing");
    }
  }

  // Callers only pass code points up to 0x10FFFF. Hex4 yields at most 0xFFFF, and a joined
  // surrogate pair yields at most 0x10FFFF.
  static void AppendUtf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Four hex digits at at_ (advanced past them). False when they are not.
  bool Hex4(uint32_t* code) {
    // at_ is never past the end, so the subtraction cannot wrap. Fewer than four remaining bytes
    // fail before any is read.
    if (text_.size() - at_ < 4) return Fail("a broken \\u escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_ + i];
      // Digits accumulate most significant first: 00e9 gives 0xE9, and 00E9 gives the same.
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return Fail("a broken \\u escape");
      }
    }
    at_ += 4;
    *code = v;
    return true;
  }

  // The length of the UTF-8 sequence at at_, 0 when it is not one.
  size_t Utf8Length() const {
    const auto byte = [&](size_t i) {
      return static_cast<unsigned char>(text_[at_ + i]);
    };
    const unsigned char b0 = byte(0);
    size_t n = 0;
    uint32_t min = 0;
    uint32_t code = 0;
    // Decodes the value first and rejects it afterwards. E0 80 80 decodes to 0, below the
    // three-byte minimum 0x800. ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives
    // 0x110000.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      n = 2, min = 0x80, code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      n = 3, min = 0x800, code = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      n = 4, min = 0x10000, code = b0 & 0x07;
    } else {
      return 0;
    }
    if (text_.size() - at_ < n) return 0;
    for (size_t i = 1; i < n; ++i) {
      // Each continuation byte must have the form 10xxxxxx and contributes six bits.
      if ((byte(i) & 0xC0) != 0x80) return 0;
      code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return 0;
    }
    return n;
  }

  bool String(std::string* out) {
    ++at_;  // '"'
    std::string s;
    for (;;) {
      if (at_ >= text_.size()) return Fail("a string without its end");
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        *out = std::move(s);
        return true;
      }
      // Raw bytes below 0x20 are refused. DEL and every other byte from 0x20 up are kept, and
      // bytes from 0x80 up are checked as UTF-8 first.
      if (c < 0x20) return Fail("a control byte in a string");
      if (c >= 0x80) {
        const size_t n = Utf8Length();
        if (n == 0) return Fail("bytes that are not UTF-8");
        s.append(text_, at_, n);
        at_ += n;
        continue;
      }
      if (c != '\\') {
        s += static_cast<char>(c);
        ++at_;
        continue;
      }
      // A backslash as the last byte leaves no escape letter, so it is reported as a string
      // without its end.
      if (++at_ >= text_.size()) return Fail("a string without its end");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          s += e;
          break;
        case 'b':
          s += '\b';
          break;
        case 'f':
          s += '\f';
          break;
        case 'n':
          s += '\n';
          break;
        case 'r':
          s += '\r';
          break;
        case 't':
          s += '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(&code)) return false;
          // A low surrogate may only follow a high one; on its own it fails here.
          if (code >= 0xDC00 && code <= 0xDFFF) {
            return Fail("an unpaired surrogate");
          }
          if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (text_.compare(at_, 2, "\\u") != 0) {
              return Fail("an unpaired surrogate");
            }
            at_ += 2;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              return Fail("an unpaired surrogate");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(code, &s);
          break;
        }
        default:
          // Steps back so the reported offset names the unknown letter itself.
          --at_;
          return Fail("an unknown escape");
      }
    }
  }

  bool Number(Json* value) {
    const size_t start = at_;
    const auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        ++at_;
      }
      return at_ - from;
    };
    // The grammar is checked here before strtod runs, so forms such as +1, .5, 1., inf or 007 are
    // refused. strtod would accept some of these, but JSON does not.
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const size_t int_start = at_;
    const size_t int_digits = digits();
    if (int_digits == 0) {
      at_ = start;
      return Fail("not a JSON value");
    }
    // -0 and 0.5 pass, while 01 and -01 fail with at_ on the leading zero.
    if (int_digits > 1 && text_[int_start] == '0') {
      at_ = int_start;
      return Fail("a number with a leading zero");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return Fail("a number without digits after '.'");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
        ++at_;
      }
      if (digits() == 0) return Fail("a number without an exponent");
    }
    // strtod sees only the literal that passed the checks, so it cannot read further than the
    // grammar allowed.
    const std::string literal = text_.substr(start, at_ - start);
    errno = 0;
    const double number = std::strtod(literal.c_str(), nullptr);
    // Overflow to infinity, as with 1e400, fails. Underflow such as 1e-400 also sets ERANGE, but
    // the finite result strtod returns is kept.
    if (errno == ERANGE && std::isinf(number)) {
      at_ = start;
      return Fail("a number out of range");
    }
    *value = Json(number);
    return true;
  }

  const std::string& text_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

bool ReadJson(const std::string& text, Json* value, std::string* error) {
  Reader reader(text);
  // Reading into a local means a failure never leaves value half-built.
  Json read;
  if (!reader.Document(&read)) {
    *error = reader.error();
    return false;
  }
  *value = std::move(read);
  return true;
}

}  // namespace wmtool
