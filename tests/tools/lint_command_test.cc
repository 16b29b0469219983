// The built command's lint: findings, their lines and the exit status.

#include <string>

#include "command_runner.h"
#include "gtest/gtest.h"

namespace {

using tooltest::CommandResult;
using tooltest::RunCommand;

std::string DataDir() { return std::string(WM_TOOLS_TEST_DIR) + "/data"; }

TEST(WatermarkLint, FindingsNameTheirLineAndSetTheStatus) {
  tooltest::TempDir dir;
  const std::string file = DataDir() + "/lint-me.ini";
  const CommandResult r = RunCommand({"lint", file}, dir.path());
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ("", r.err);
  // One finding per line, each naming the file and the line that causes it.
  const struct {
    const char* line;
    const char* words;
  } kExpected[] = {
      {":6: warning: ", "{Date}"},   {":7: warning: ", "\"center\""},
      {":8: warning: ", "\"true\""}, {":9: warning: ", "missing-logo.png"},
      {":10: warning: ", "text3"},   {":11: warning: ", "Drawing"},
  };
  for (const auto& e : kExpected) {
    SCOPED_TRACE(e.line);
    const size_t at = r.out.find(file + e.line);
    ASSERT_NE(std::string::npos, at) << r.out;
    const size_t end = r.out.find('\n', at);
    EXPECT_NE(std::string::npos, r.out.substr(at, end - at).find(e.words))
        << r.out;
  }
}

TEST(WatermarkLint, ACleanDefinitionHasNoFindings) {
  tooltest::TempDir dir;
  for (const char* example : {"confidential.ini", "stamps.ini", "logo.ini"}) {
    SCOPED_TRACE(example);
    const CommandResult r = RunCommand(
        {"lint", std::string(WM_EXAMPLES_DIR) + "/" + example}, dir.path());
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("", r.out);
  }
}

}  // namespace
