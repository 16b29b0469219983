/*
 * Tests kcore::Time with the clock pinned by SetFixedNow, its strftime-style formatting and the
 * strict form ParseLocal accepts, then Localizer lookups. The TimeTest fixture sets TZ to UTC, so
 * local times are exact, and unpins the clock after each test so later tests see the real one.
 */
#include "kcore/time.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "gtest/gtest.h"
#include "kcore/localizer.h"

namespace {

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // tzset makes the C library pick up the TZ just set.
    tzset();
  }
  void TearDown() override { kcore::Time::SetFixedNow(std::nullopt); }
};

TEST_F(TimeTest, FixedClockFormatsWithStrftime) {
  const auto instant = kcore::Time::ParseLocal("2026-03-07T21:05:09");
  ASSERT_TRUE(instant.has_value());
  kcore::Time::SetFixedNow(*instant);
  const kcore::Time now;
  EXPECT_EQ(*instant, now.GetSeconds());
  EXPECT_EQ("March 07, 2026", now.ToLocalTimeString("%B %d, %Y"));
  EXPECT_EQ("09:05PM", now.ToLocalTimeString("%I:%M%p"));
  EXPECT_EQ("", now.ToLocalTimeString(""));
  EXPECT_EQ("%", now.ToLocalTimeString("%%"));
  // Results longer than the first buffer.
  const std::string long_format(300, 'x');
  // 300 literal characters push the result past the formatter's first buffer.
  EXPECT_EQ(long_format + "2026", now.ToLocalTimeString(long_format + "%Y"));
  kcore::Time::SetFixedNow(std::nullopt);
  // Unpinned, a new Time reads the real clock, which is not the pinned instant.
  EXPECT_NE(*instant, kcore::Time().GetSeconds());
}

TEST_F(TimeTest, ParseLocalRefusesWhatIsNotAnInstant) {
  // Rejects: no text, a date alone, a space instead of T, month 13, February 31, hour 24, and a
  // trailing zone letter.
  const char* const kBad[] = {"",
                              "2026-03-07",
                              "2026-03-07 21:05:09",
                              "2026-13-01T00:00:00",
                              "2026-02-31T00:00:00",
                              "2026-03-07T24:00:00",
                              "2026-03-07T21:05:09Z"};
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(kcore::Time::ParseLocal(text).has_value());
  }
}

TEST(LocalizerTest, KnowsTheModelMessage) {
  const kcore::Localizer catalog("kestbase:kestmodulesStrings");
  EXPECT_FALSE(
      catalog.LocalizeMessage("301", kcore::Localizer::kReturnEmpty).empty());
  EXPECT_EQ("", catalog.LocalizeMessage("999", kcore::Localizer::kReturnEmpty));
  // kReturnId falls back to the id itself when the message is missing.
  EXPECT_EQ("999", catalog.LocalizeMessage("999", kcore::Localizer::kReturnId));
  // An unknown catalog gives an empty result under default flags.
  EXPECT_EQ("", kcore::Localizer("other:catalog").LocalizeMessage("301", {}));
}

}  // namespace
