#include "tools/watermark/lint/key_reference.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::HasSubstr;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The guide's key reference is the key table's: every table between its
// markers is what the rows make. With WM_UPDATE_GUIDE=1 in the
// environment the test writes the tables into the guide instead.
TEST(KeyReference, TheGuideShowsTheKeyTable) {
  const std::string path = WM_GUIDE;
  const std::string guide = ReadFile(path);
  ASSERT_FALSE(guide.empty()) << path;
  std::string missing;
  const std::string updated = wmtool::UpdateKeyReferences(guide, &missing);
  EXPECT_EQ("", missing) << "markers missing in " << path;
  const char* update = std::getenv("WM_UPDATE_GUIDE");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << updated;
    return;
  }
  EXPECT_TRUE(guide == updated)
      << path << " is not what the key table makes; run the test with "
      << "WM_UPDATE_GUIDE=1 to write it";
}

TEST(KeyReference, TablesSayWhatAKeyReadsAs) {
  using wmtool::KeyReference;
  using wmtool::MakeKeyReference;
  // Keys that read and default alike share a line; a missing or malformed
  // value reads as the fallback, not the value a fresh model holds.
  EXPECT_THAT(MakeKeyReference(KeyReference::kGlobal),
              HasSubstr("| `[margin]` | `top`, `bottom`, `left`, `right` | "
                        "integer | 0 |"));
  EXPECT_THAT(MakeKeyReference(KeyReference::kGlobal),
              HasSubstr("| `[version]` | `number` | integer | 1 |"));
  EXPECT_THAT(MakeKeyReference(KeyReference::kText),
              HasSubstr("| `angleN` | integer, degrees | 45 |"));
  EXPECT_THAT(MakeKeyReference(KeyReference::kImage),
              HasSubstr("| `mergeN` | `copy`, `and`, `or`, `xor` | `copy` |"));
  // A legacy value's numbers are named after the values it takes.
  EXPECT_THAT(MakeKeyReference(KeyReference::kLegacy),
              HasSubstr("`deltaxyN=x1−x0, y1−y0`"));
}

TEST(KeyReference, UpdateReplacesOnlyBetweenMarkers) {
  const std::string guide =
      "before\n<!-- key reference: page -->\nold table\n"
      "<!-- end of key reference -->\nafter\n";
  std::string missing;
  const std::string updated = wmtool::UpdateKeyReferences(guide, &missing);
  EXPECT_EQ("before\n<!-- key reference: page -->\n" +
                wmtool::MakeKeyReference(wmtool::KeyReference::kPage) +
                "<!-- end of key reference -->\nafter\n",
            updated);
  EXPECT_EQ("global text image legacy", missing);
}

}  // namespace
