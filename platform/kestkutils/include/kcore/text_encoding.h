#ifndef KCORE_TEXT_ENCODING_H_
#define KCORE_TEXT_ENCODING_H_

#include <string>

namespace kcore {

// Converts text of unknown origin to UTF-8. Text that is valid UTF-8
// passes unchanged; any other text is taken as Windows-1252, the encoding
// of older definition files, and converted byte by byte.
class EncodingConverter {
 public:
  EncodingConverter() = default;

  // Writes the UTF-8 form of `in` to `out`; `in` and `out` may be the same
  // string. A byte that has no character in Windows-1252 (0x81, 0x8D,
  // 0x8F, 0x90, 0x9D) becomes `replacement` (nothing when it is null).
  // Returns true when `in` was valid UTF-8 already, false when it was
  // converted.
  bool Convert(const std::string& in, std::string& out,
               const char* replacement) const;
};

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(const std::string& s);

// The characters of UTF-8 text. Each byte that does not begin or continue
// a well-formed sequence gives U+FFFD.
std::wstring Utf8ToWideStr(const std::string& utf8);

// UTF-8 of wide text. A value that is not a character (a surrogate, or
// above U+10FFFF) gives U+FFFD.
std::string WideStrToUtf8(const std::wstring& wide);

}  // namespace kcore

#endif  // KCORE_TEXT_ENCODING_H_
