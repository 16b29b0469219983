// The files the command writes: rendered pages, definitions with their
// texts filled in, and migrated definitions.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "support/test_http_server.h"

namespace {

using tooltest::CommandResult;
using tooltest::DataDir;
using tooltest::Expected;
using tooltest::ReadFile;
using tooltest::RunCommand;
using tooltest::TempDir;

struct Rgba {
  int r, g, b, a;
};

Rgba Pixel(const kestimg::Frame& frame, unsigned x, unsigned y) {
  const unsigned bytes = frame.GetBitsPerPixel() / 8;
  const unsigned char* p = frame.GetRow(y) + bytes * x;
  return {p[0], p[1], p[2], bytes == 4 ? p[3] : 255};
}

bool IsRed(const Rgba& p) { return p.r > 200 && p.g < 30 && p.b < 30; }
bool IsWhite(const Rgba& p) {
  return p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255;
}

// The layout fixture on an 800 x 600 page: its red block is the image
// model centred at (710, 570) upwards, 120 x 60, so it covers device
// pixels x 650..770, y 0..60.
TEST(WatermarkRender, ThePngShowsTheWatermarkWhereItsModelsSay) {
  TempDir dir;
  const CommandResult r = RunCommand(
      {"render", DataDir() + "/layout.ini", "--size", "800x600"}, dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("preview.png\n", r.out);  // the default output
  std::string error;
  const kcore::SmartPtr<kestimg::Image> image =
      kestimg::DecodeImageFile(dir.path() + "/preview.png", &error);
  ASSERT_TRUE(image) << error;
  const kcore::SmartPtr<kestimg::Frame> frame = image->GetFrame(0);
  ASSERT_EQ(800u, frame->GetWidth());
  ASSERT_EQ(600u, frame->GetHeight());
  EXPECT_TRUE(IsRed(Pixel(*frame, 652, 2)));
  EXPECT_TRUE(IsRed(Pixel(*frame, 767, 57)));
  EXPECT_TRUE(IsWhite(Pixel(*frame, 645, 30)));
  EXPECT_TRUE(IsWhite(Pixel(*frame, 710, 64)));
  EXPECT_TRUE(IsWhite(Pixel(*frame, 5, 595)));
  EXPECT_EQ((std::vector<std::string>{"preview.png"}), dir.List());
}

TEST(WatermarkRender, ThePrintedPngLeavesOutWhatDoesNotPrint) {
  TempDir dir;
  const CommandResult r = RunCommand(
      {"render", DataDir() + "/layout.ini", "--size", "800x600", "--print",
       "--pref", "show_when_printing=false", "-o", "paper.png"},
      dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  const kcore::SmartPtr<kestimg::Image> image =
      kestimg::DecodeImageFile(dir.path() + "/paper.png");
  ASSERT_TRUE(image);
  EXPECT_TRUE(IsWhite(Pixel(*image->GetFrame(0), 710, 30)));
}

TEST(WatermarkRender, PdfAndSvgFiles) {
  TempDir dir;
  struct Case {
    const char* output;
    const char* starts;
  };
  const Case kCases[] = {{"page.pdf", "%PDF-"},
                         {"PAGE.SVG", "<?xml"},
                         {"sub/../print.svg", "<?xml"}};
  ASSERT_EQ(0, ::mkdir((dir.path() + "/sub").c_str(), 0755));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.output);
    const CommandResult r = RunCommand(
        {"render", DataDir() + "/layout.ini", "-o", c.output, "--print"},
        dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string(c.output) + "\n", r.out);
    EXPECT_EQ(0u, ReadFile(dir.path() + "/" + c.output).find(c.starts));
  }
  EXPECT_EQ(
      (std::vector<std::string>{"PAGE.SVG", "page.pdf", "print.svg", "sub"}),
      dir.List());
}

TEST(WatermarkFill, TheShownPageWithItsTextsFilledIn) {
  const std::vector<std::string> host = {
      "--user", "ada",      "--time",  "2024-03-01T10:30:00",
      "--file", "plan.dwg", "--units", "in"};
  struct Case {
    std::vector<std::string> scene;
    const char* expected;
  };
  const Case kCases[] = {
      {{}, "variables-filled-drawing.ini"},
      {{"--scene", "model", "--root", "Assembly", "--component", "Bolt",
        "--property", "Material=Steel"},
       "variables-filled-model.ini"},
      // The document page names its images by local path.
      {{"--scene", "document"}, "variables-filled-document.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    TempDir dir;
    std::vector<std::string> args = {"fill", DataDir() + "/variables.ini", "-o",
                                     "filled.ini"};
    args.insert(args.end(), host.begin(), host.end());
    args.insert(args.end(), c.scene.begin(), c.scene.end());
    CommandResult r = RunCommand(args, dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("filled.ini\n", r.out);
    EXPECT_EQ(Expected(c.expected), ReadFile(dir.path() + "/filled.ini"));

    // Without -o: the component's own temporary file, kept.
    args.erase(args.begin() + 2, args.begin() + 4);
    r = RunCommand(args, dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_FALSE(r.out.empty());
    const std::string path = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(0u, path.find(dir.path() + "/zel_wm")) << path;
    EXPECT_EQ(path.size() - 4, path.rfind(".ini"));
    EXPECT_EQ(Expected(c.expected), ReadFile(path));
  }
}

TEST(WatermarkMigrate, VersionTwoLegacyKeysConvertedByteOrder) {
  TempDir dir;
  const CommandResult r =
      RunCommand({"migrate", DataDir() + "/legacy.ini"}, dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(Expected("legacy-migrated.ini"), r.out);
  EXPECT_TRUE(dir.List().empty());

  // Migrating the result changes nothing more.
  tooltest::WriteFile(dir.path() + "/once.ini", r.out);
  const CommandResult again =
      RunCommand({"migrate", "once.ini", "-o", "twice.ini"}, dir.path());
  ASSERT_EQ(0, again.status) << again.err;
  EXPECT_EQ("twice.ini\n", again.out);
  EXPECT_EQ(r.out, ReadFile(dir.path() + "/twice.ini"));
}

TEST(WatermarkMigrate, FromAServer) {
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  server.SetBody("/legacy.ini", ReadFile(DataDir() + "/legacy.ini"));
  TempDir dir;
  const CommandResult r =
      RunCommand({"migrate", server.Url("/legacy.ini")}, dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Expected("legacy-migrated.ini"), r.out);
}

}  // namespace
