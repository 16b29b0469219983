// The JSON that `watermark models` prints.

#include "tools/watermark/json/json.h"

#include <cmath>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "tools/watermark/json/json_reader.h"

namespace {

TEST(FormatNumber, ShortestFormThatReadsBack) {
  struct Case {
    double value;
    const char* want;
  };
  const Case kCases[] = {
      {0, "0"},
      {-0.0, "0"},
      {540, "540"},
      {-5, "-5"},
      {0.5, "0.5"},
      {70.1474609375, "70.1474609375"},
      {0.1, "0.1"},
      {static_cast<double>(0.7853981852531433f), "0.7853981852531433"},
      {1e20, "1e+20"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, wmtool::FormatNumber(c.value));
  }
}

TEST(QuoteJson, EscapesControlsAndReplacesBrokenUtf8) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case kCases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\r\nnext\t", "\"line\\r\\nnext\\t\""},
      {std::string("nul\0", 4), "\"nul\\u0000\""},
      {"\x1f\x7f", "\"\\u001f\\u007f\""},
      {"caf\xc3\xa9 \xe2\x80\x94", "\"caf\xc3\xa9 \xe2\x80\x94\""},
      {"\xe9t\xe9", "\"\xef\xbf\xbdt\xef\xbf\xbd\""},  // Latin-1
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},    // overlong
      {"\xed\xa0\x80",
       "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // surrogate
      {"\xe2\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\""},  // cut short
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, wmtool::QuoteJson(c.text));
  }
}

TEST(JsonDump, ObjectsIndentAndScalarArraysStayOnOneLine) {
  wmtool::Json json = wmtool::Json::Object();
  json.Set("name", "x")
      .Set("flags", wmtool::Json::Array().Add(true).Add(false).Add(1.5))
      .Set("none", wmtool::Json())
      .Set("inf", std::numeric_limits<double>::infinity())
      .Set("empty", wmtool::Json::Array())
      .Set("list",
           wmtool::Json::Array().Add(wmtool::Json::Object().Set("k", 1)));
  EXPECT_EQ(
      "{\n"
      "  \"name\": \"x\",\n"
      "  \"flags\": [true, false, 1.5],\n"
      "  \"none\": null,\n"
      "  \"inf\": null,\n"
      "  \"empty\": [],\n"
      "  \"list\": [\n"
      "    {\n"
      "      \"k\": 1\n"
      "    }\n"
      "  ]\n"
      "}",
      json.Dump());
}

// What is read comes back out as the writer writes it; what is not JSON
// is refused with where, and leaves the value alone.
TEST(ReadJson, ReadsJsonAndRefusesTheRest) {
  struct Case {
    const char* text;
    const char* want;  // the value dumped; nullptr: refused
  };
  const Case kCases[] = {
      {" {\"user\": \"ada\", \"n\": [1, -2.5e1, true, null]} ",
       "{\n  \"user\": \"ada\",\n  \"n\": [1, -25, true, null]\n}"},
      {"\"\\u00e9\\ud83d\\ude00\\n\\\"\"",
       "\"\xc3\xa9\xf0\x9f\x98\x80\\n\\\"\""},
      {"\"caf\xc3\xa9\"", "\"caf\xc3\xa9\""},
      {"{\"k\": 1, \"k\": 2}", "{\n  \"k\": 1,\n  \"k\": 2\n}"},
      {"[]", "[]"},
      {"", nullptr},
      {"{\"a\": 1} x", nullptr},
      {"{\"a\" 1}", nullptr},
      {"{a: 1}", nullptr},
      {"[1, 2", nullptr},
      {"[1,]", nullptr},
      {"01", nullptr},
      {"1.", nullptr},
      {"1e999", nullptr},
      {"-", nullptr},
      {"tru", nullptr},
      {"\"a\x01b\"", nullptr},
      {"\"\\ud800\"", nullptr},
      {"\"\\udc00\\ud800\"", nullptr},
      {"\"\\u12g4\"", nullptr},
      {"\"\\x\"", nullptr},
      {"\"\xff\"", nullptr},
      {"\"\xc0\xaf\"", nullptr},      // an overlong '/'
      {"\"\xed\xa0\x80\"", nullptr},  // a surrogate in UTF-8
      {"\"open", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    wmtool::Json value("unchanged");
    std::string error;
    const bool read = wmtool::ReadJson(c.text, &value, &error);
    if (c.want == nullptr) {
      EXPECT_FALSE(read);
      EXPECT_NE(std::string::npos, error.find(" at byte ")) << error;
      EXPECT_EQ("\"unchanged\"", value.Dump());
    } else {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(c.want, value.Dump());
    }
  }
  // Nesting is bounded, so that a hostile text cannot exhaust the stack.
  const std::string deep = std::string(wmtool::kMaxJsonDepth, '[') +
                           std::string(wmtool::kMaxJsonDepth, ']');
  wmtool::Json value;
  std::string error;
  EXPECT_TRUE(wmtool::ReadJson(deep, &value, &error)) << error;
  EXPECT_FALSE(wmtool::ReadJson("[" + deep + "]", &value, &error));
  EXPECT_FALSE(wmtool::ReadJson(std::string(100000, '['), &value, &error));
}

}  // namespace
