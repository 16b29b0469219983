// The built command's lint: findings, their lines and the exit status.

#include <unistd.h>

#include <string>

#include "command_runner.h"
#include "gtest/gtest.h"

namespace {

using tooltest::CommandResult;
using tooltest::RunCommand;

// WM_TOOLS_TEST_DIR comes from the build; the fixture definitions live under its data directory.
std::string DataDir() { return std::string(WM_TOOLS_TEST_DIR) + "/data"; }

TEST(WatermarkLint, FindingsNameTheirLineAndSetTheStatus) {
  tooltest::TempDir dir;
  const std::string file = DataDir() + "/lint-me.ini";
  // The command runs with a fresh temporary directory as its working directory.
  const CommandResult r = RunCommand({"lint", file}, dir.path());
  // Status 1 means that findings were reported; stderr must stay empty.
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
    // The search key is "<path>:<line>: warning: ", so each expected line must carry a warning.
    const size_t at = r.out.find(file + e.line);
    ASSERT_NE(std::string::npos, at) << r.out;
    // If the finding is on the last line with no newline, end is npos and substr clamps the length
    // to the rest of the output.
    const size_t end = r.out.find('\n', at);
    EXPECT_NE(std::string::npos, r.out.substr(at, end - at).find(e.words))
        << r.out;
  }
}

TEST(WatermarkLint, ACleanDefinitionHasNoFindings) {
  tooltest::TempDir dir;
  // The shipped examples must produce status 0 and print nothing at all.
  for (const char* example : {"confidential.ini", "stamps.ini", "logo.ini"}) {
    SCOPED_TRACE(example);
    const CommandResult r = RunCommand(
        {"lint", std::string(WM_EXAMPLES_DIR) + "/" + example}, dir.path());
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("", r.out);
  }
}

// A definition that draws nothing at all: lint and check say so, render
// draws the blank page with a warning, and refuses a file that is not text.
TEST(NothingDrawn, LintCheckAndRenderSaySo) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
    // text is false for bytes the tools reject as non-text, and that choice changes the expected
    // lint output and render outcome below.
    bool text;
  };
  const Case kCases[] = {
      {"empty.ini", "", "nothing will be drawn: no page section", true},
      {"globals.ini", "[resolution]\ndpi=96\n",
       "nothing will be drawn: no page section", true},
      {"given.pdf",
       std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n") +
           std::string(1, '\0') + "[drawing]x\n",
       "not a text file but a PDF document: nothing will be drawn: no page "
       "section",
       false},
      {"utf16.ini", std::string("\xff\xfe[\0d\0r\0a\0w\0]\0", 14),
       "UTF-16 text, which the component does not read (save it as UTF-8): "
       "nothing will be drawn: no page section",
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tooltest::TempDir dir;
    const std::string path = dir.path() + "/" + c.name;
    tooltest::WriteFile(path, c.bytes);
    const std::string finding = path + ":1: warning: " + c.message + "\n";

    const CommandResult lint = RunCommand({"lint", path}, dir.path());
    EXPECT_EQ(1, lint.status) << lint.err;
    // Bytes that are not text have no other finding.
    if (c.text) {
      EXPECT_NE(std::string::npos, lint.out.find(finding)) << lint.out;
    } else {
      // For non-text input the one finding must be the whole output.
      EXPECT_EQ(finding, lint.out);
    }

    const CommandResult check =
        RunCommand({"check", path, "--shape", "400x300"}, dir.path());
    EXPECT_EQ(1, check.status) << check.err;
    // check prints the same line and fails with status 1 for every case, text or not.
    EXPECT_EQ(finding, check.out);

    const std::string png = dir.path() + "/out.png";
    const CommandResult render =
        RunCommand({"render", path, "-o", png}, dir.path());
    // Text input renders a blank page with status 0, a "watermark: warning: " message on stderr
    // and the PNG path on stdout; non-text input fails with status 2, no "warning:" tag and no
    // output file.
    if (c.text) {
      EXPECT_EQ(0, render.status) << render.err;
      EXPECT_EQ("watermark: warning: " + path + ": " + c.message + "\n",
                render.err);
      EXPECT_EQ(png + "\n", render.out);
    } else {
      EXPECT_EQ(2, render.status) << render.err;
      EXPECT_EQ("watermark: " + path + ": " + c.message + "\n", render.err);
      EXPECT_EQ("", render.out);
      // access returns nonzero when the file does not exist.
      EXPECT_NE(0, ::access(png.c_str(), F_OK)) << "an output was left";
    }
  }
}

// Characters that a text's font lacks and another face draws are a note,
// which leaves the status alone unless --strict asks otherwise.
TEST(WatermarkCheck, FallbackFacesAreNotes) {
  tooltest::TempDir dir;
  const std::string path = dir.path() + "/cjk.ini";
  tooltest::WriteFile(path,
                      "[drawing]\nnumtext=1\ntext1=Secret \xe6\x9c\xba"
                      "\xe5\xaf\x86\nsize1=12\n");
  const CommandResult r =
      RunCommand({"check", path, "--shape", "800x600"}, dir.path());
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ(0u, r.out.find(path + ":3: note: [drawing] text1: ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("they are drawn in")) << r.out;
  const CommandResult strict =
      RunCommand({"check", path, "--shape", "800x600", "--strict"}, dir.path());
  EXPECT_EQ(1, strict.status) << strict.err;
  // --strict changes only the status; the printed notes are identical.
  EXPECT_EQ(r.out, strict.out);
}

}  // namespace
