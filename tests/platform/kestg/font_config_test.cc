// Font replacement under tests/data/fonts/decorative.conf: a configuration
// that prefers faces of another style for the decorative classes, as a
// machine with a calligraphic face installed does. The replacement must not
// follow it. Built as an executable of its own, for the font configuration
// is read once per process.
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "kcore/symbol.h"
#include "kestfont/font_lib.h"

namespace {

// Names the test's font configuration before anything reads one: the font
// library reads it at its first use, long after static initialisation.
const bool kConfigured = [] {
  const char* data = std::getenv("WM_TEST_DATA");
  if (data == nullptr) return false;
  const std::string conf = std::string(data) + "/fonts/decorative.conf";
  return setenv("FONTCONFIG_FILE", conf.c_str(), 1) == 0;
}();

kcore::SmartPtr<kestfont::FontFace> Face(const char* name) {
  return kestfont::FontLib::Instance().GetFontFace(kcore::Symbol(name), false,
                                                   false);
}

TEST(FontReplacementUnderConfiguration, DecorativeFamiliesGetTheDefaultSans) {
  ASSERT_TRUE(kConfigured) << "WM_TEST_DATA is not set";
  // The configuration is in effect: it classes this family as serif, and a
  // serif family is replaced by the default serif face.
  ASSERT_EQ("DejaVu Serif", Face("Wm Test Serif Family")->GetFamily())
      << "the test's font configuration is not in effect";

  for (const char* name : {"Comic Sans MS", "Impact", "cursive", "fantasy"}) {
    SCOPED_TRACE(name);
    auto face = Face(name);
    EXPECT_EQ("DejaVu Sans", face->GetFamily());
    EXPECT_EQ(kestfont::FontFace::Replacement::kDefaultFace,
              face->GetReplacement());
  }
  // Installed faces are still drawn as asked.
  EXPECT_EQ("DejaVu Serif", Face("DejaVu Serif")->GetFamily());
  EXPECT_EQ("Liberation Sans", Face("Arial")->GetFamily());
}

}  // namespace
