/*
 * Checks kcore's text encoding helpers. EncodingConverter leaves valid UTF-8 unchanged and
 * converts other bytes as code page 1252, writing the replacement for bytes with no character
 * there. Utf8ToWideStr and WideStrToUtf8 round-trip text and substitute U+FFFD for broken input.
 */
#include "kcore/text_encoding.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(EncodingConverterTest, ConvertsOnlyWhatIsNotUtf8) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case kCases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},    // already UTF-8
      {"caf\xE9", "caf\xC3\xA9"},        // Latin-1 e acute
      {"\x80 5", "\xE2\x82\xAC 5"},      // euro sign
      {"a\x81z", "a?z"},                 // no character in 1252
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},  // overlong form is not UTF-8
      {"\xED\xA0\x80",
       "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // surrogate is not UTF-8
      {std::string("n\0l", 3), std::string("n\0l", 3)},
  };
  kcore::EncodingConverter conv;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    // The same string is both source and destination. Only "a\x81z" uses the "?" replacement.
    conv.Convert(text, text, "?");  // in place, as callers use it
    EXPECT_EQ(c.want, text);
    // Every result, converted or not, must be valid UTF-8.
    EXPECT_TRUE(kcore::IsValidUtf8(text));
  }
}

TEST(WideStringTest, RoundTripsAndReplacesBrokenBytes) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::wstring wide = kcore::Utf8ToWideStr(text);
  // Ten bytes make four characters, and the last sits in one wide unit as 0x1F600.
  ASSERT_EQ(4u, wide.size());
  EXPECT_EQ(0x1F600u, static_cast<unsigned>(wide[3]));
  EXPECT_EQ(text, kcore::WideStrToUtf8(wide));

  const std::wstring broken = kcore::Utf8ToWideStr(
      "a\xFF"
      "b\xE2\x82");
  // The invalid byte and each byte of the cut sequence become one U+FFFD each, giving five units.
  EXPECT_EQ((std::wstring{L'a', wchar_t(0xFFFD), L'b', wchar_t(0xFFFD),
                          wchar_t(0xFFFD)}),
            broken);
  // A lone surrogate unit cannot be encoded and comes out as the replacement character.
  EXPECT_EQ("\xEF\xBF\xBD",
            kcore::WideStrToUtf8(std::wstring(1, wchar_t(0xD800))));
}

}  // namespace
