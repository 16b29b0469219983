// watermark explain on definitions whose boxes are worked out by hand from
// the placement rules: every unit, every anchor, a turned text and a
// picture refitted to its proportions.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"

namespace {

using tooltest::CommandResult;
using tooltest::DataDir;
using tooltest::RunCommand;
using tooltest::TempDir;

// Every case's frame: designed at 96 dpi, margins left 20, top 10, right
// 30, bottom 40. On a 1000 x 800 page at 96 dpi the scale is 1 and the
// available area 950 x 750; at 192 dpi the scale is 2, the margins 40, 20,
// 60, 80 and the area 900 x 700. Boxes are in pixels from the page's top
// left corner.
constexpr char kFrame[] =
    "[version]\nnumber=2\n[resolution]\ndpi=96\n"
    "[margin]\nleft=20\ntop=10\nright=30\nbottom=40\n";

std::vector<double> Numbers(const std::string& list) {
  std::vector<double> numbers;
  const char* at = list.c_str();
  while (*at != '\0') {
    char* end = nullptr;
    numbers.push_back(std::strtod(at, &end));
    if (end == at) break;
    at = end;
    while (*at == ',' || *at == ' ') ++at;
  }
  return numbers;
}

std::vector<double> Last(const std::string& json, const std::string& key) {
  const std::vector<std::string> arrays = tooltest::JsonArrays(json, key);
  return arrays.empty() ? std::vector<double>() : Numbers(arrays.back());
}

double LastScalar(const std::string& json, const std::string& key) {
  const std::vector<std::string> values = tooltest::JsonScalars(json, key);
  return values.empty() ? NAN : std::strtod(values.back().c_str(), nullptr);
}

CommandResult Explain(const TempDir& dir, const std::string& page,
                      const std::vector<std::string>& options) {
  dir.WriteFile("d.ini", std::string(kFrame) + page);
  std::vector<std::string> args = {"explain", dir.path() + "/d.ini", "--size",
                                   "1000x800", "--json"};
  args.insert(args.end(), options.begin(), options.end());
  return RunCommand(args, dir.path());
}

TEST(WatermarkExplain, ImageBoxesWorkedOutByHand) {
  struct Case {
    const char* what;
    const char* keys;  // of image1, a 16 x 8 picture
    const char* dpi;
    std::vector<double> offset_pixels;
    std::vector<double> bounds;  // x0, y0, x1, y1 from the top left
  };
  const Case kCases[] = {
      // Own size, moved by the margins and the offset: x 0 + 20 + 5,
      // y 0 + 7 + 10.
      {"abspixel left top",
       "imageunittype1=abspixel\nimagexbasetype1=left\nimageybasetype1=top\n"
       "imagebasexy1=5, 7\n",
       "96",
       {5, 7},
       {25, 17, 41, 25}},
      // Offset 10% of 950 and 20% of 750 = 95, 150; width 20% of 950 =
      // 190, height its own 8 (stretched: not kept in proportion). Centred: x0
      // = floor(475 - 95 + .5) = 380,
      // y0 = floor(375 - 4 + .5) = 371; then x 380 + 20 + 95 = 495,
      // y 371 + 150 + 10 = 531.
      {"percent center center",
       "imageunittype1=percent\nimagexbasetype1=center\n"
       "imageybasetype1=center\nimagebasexy1=10, 20\nusedeltax1=true\n"
       "deltaxy1=20, 0\nisotropic1=false\n",
       "96",
       {95, 150},
       {495, 531, 685, 539}},
      // At 192 dpi every design pixel is 2: offset 16, -40, size 64 x 32.
      // Right and bottom: x0 = 900 - 64 = 836, y0 = 700 - 32 = 668; the
      // offset is added as it is: x 836 + 40 + 16 = 892, y 668 - 40 + 20
      // = 648.
      {"dpipixel right bottom",
       "imageunittype1=dpipixel\nimagexbasetype1=right\n"
       "imageybasetype1=bottom\nimagebasexy1=8, -20\nusedeltax1=true\n"
       "usedeltay1=true\ndeltaxy1=32, 16\n",
       "192",
       {16, -40},
       {892, 648, 956, 680}},
      // Asked for 10% x 8% = 95 x 60, centred: x 428-523, y 345-405. Kept
      // in proportion: r = max(60 / 8, 95 / 16) = 7.5, so 120 x 60;
      // x0 = floor((523 - 428 - 120) * .5 + 428 + .5) = 416. Then x 416 +
      // 20 = 436, y 345 + 10 = 355.
      {"refitted to its proportions",
       "imageunittype1=percent\nimagexbasetype1=center\n"
       "imageybasetype1=center\nimagebasexy1=0, 0\nusedeltax1=true\n"
       "usedeltay1=true\ndeltaxy1=10, 8\nisotropic1=true\n",
       "96",
       {0, 0},
       {436, 355, 556, 415}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.WriteFile("block.png", tooltest::ReadFile(DataDir() + "/block.png"));
    const CommandResult r = Explain(
        dir,
        std::string("[drawing]\nnumtext=0\nnumimage=1\nimage1=block.png\n") +
            c.keys,
        {"--dpi", c.dpi});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(c.offset_pixels, Last(r.out, "offset_pixels"));
    EXPECT_EQ(c.bounds, Last(r.out, "bounds")) << r.out;
    EXPECT_EQ((std::vector<double>{16, 8}), Last(r.out, "pixels"));
  }
}

TEST(WatermarkExplain, TextAnchorsWorkedOutByHand) {
  // A text's box is its measured extent E (from the installed fonts), so
  // each case gives its centre from E as the rules do.
  struct Case {
    const char* what;
    const char* keys;
    const char* dpi;
    // The centre on the page from the box's unturned width and height.
    double (*center_x)(double w, double h);
    double (*center_y)(double w, double h);
    bool turned;
  };
  const Case kCases[] = {
      // x = 950 - floor(Ew / 2 + .5), mirrored offset -20 + margin 20;
      // y = -10 + 10 + 750 - floor(Eh / 2 + .5): the offset moves it up
      // from the available area's bottom edge, 40 above the page's.
      {"abspixel right bottom",
       "textunittype1=abspixel\ntextxbasetype1=right\ntextybasetype1=bottom\n"
       "textbasexy1=20, 10\n",
       "96", [](double w, double) { return 950 - std::floor(w * 0.5 + 0.5); },
       [](double, double h) { return 750 - std::floor(h * 0.5 + 0.5); }, false},
      // Offset 10, 5 design pixels = 20, 10; x = floor(Ew / 2 + .5) + 20
      // + 40; y = 10 + 20 + floor(Eh / 2 + .5).
      {"dpipixel left top",
       "textunittype1=dpipixel\ntextxbasetype1=left\ntextybasetype1=top\n"
       "textbasexy1=10, 5\n",
       "192", [](double w, double) { return std::floor(w * 0.5 + 0.5) + 60; },
       [](double, double h) { return 30 + std::floor(h * 0.5 + 0.5); }, false},
      // Turned a quarter: the centre of its turned block is the anchor,
      // x = 475 + 20, y = 375 + 10.
      {"percent center center, turned 90 degrees",
       "textunittype1=percent\ntextxbasetype1=center\n"
       "textybasetype1=center\ntextbasexy1=0, 0\ndiagonal1=true\nangle1=90\n",
       "96", [](double, double) { return 495.0; },
       [](double, double) { return 385.0; }, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const CommandResult r =
        Explain(dir,
                std::string("[drawing]\nnumtext=1\nnumimage=0\n"
                            "text1=Mark\nfont1=Arial\nsize1=24\n") +
                    c.keys,
                {"--dpi", c.dpi});
    ASSERT_EQ(0, r.status) << r.err;
    const double w = LastScalar(r.out, "width");
    const double h = LastScalar(r.out, "height");
    ASSERT_GT(w, 0) << r.out;
    ASSERT_GT(h, 0);
    const std::vector<double> center = Last(r.out, "center");
    ASSERT_EQ(2u, center.size()) << r.out;
    // Half a pixel: the box is drawn centred on the model's position.
    EXPECT_NEAR(c.center_x(w, h), center[0], 0.5);
    EXPECT_NEAR(c.center_y(w, h), center[1], 0.5);
    const std::vector<double> bounds = Last(r.out, "bounds");
    ASSERT_EQ(4u, bounds.size());
    const double bw = c.turned ? h : w;
    const double bh = c.turned ? w : h;
    EXPECT_NEAR(bw, bounds[2] - bounds[0], 0.01);
    EXPECT_NEAR(bh, bounds[3] - bounds[1], 0.01);
    EXPECT_NEAR(center[0], (bounds[0] + bounds[2]) / 2, 0.01);
    EXPECT_EQ(c.turned ? 90.0 : 0.0, std::round(LastScalar(r.out, "angle")));
  }
}

TEST(WatermarkExplain, GivesEachVariableItsValue) {
  TempDir dir;
  dir.WriteFile("d.ini",
                std::string(kFrame) +
                    "[format]\ndate=%d.%m.%Y\n"
                    "[model]\nnumtext=1\nnumimage=0\n"
                    "text1=<Part Number> by {username}, {date}{tab}<none> "
                    "{username}\n");
  const CommandResult r =
      RunCommand({"explain", dir.path() + "/d.ini", "--scene", "model",
                  "--user", "ada", "--time", "2024-03-01T10:30:00",
                  "--property", "Part Number=BR-1001", "--json"},
                 dir.path());
  ASSERT_EQ(0, r.status) << r.err;
  // In the order they first stand in the text, each once; a reference to
  // no property becomes empty; the text keeps them, the model shows them
  // filled in.
  EXPECT_EQ((std::vector<std::string>{"text1", "<Part Number>", "{username}",
                                      "{date}", "{tab}", "<none>"}),
            tooltest::JsonStrings(r.out, "name"));
  const std::vector<std::string> values = tooltest::JsonStrings(r.out, "value");
  ASSERT_EQ(5u, values.size()) << r.out;
  EXPECT_EQ("BR-1001", values[0]);
  EXPECT_EQ("ada", values[1]);
  EXPECT_EQ("01.03.2024", values[2]);
  EXPECT_EQ("        ", values[3]);  // a tab is eight blanks
  EXPECT_EQ("", values[4]);
  EXPECT_EQ(
      (std::vector<std::string>{"BR-1001 by ada, 01.03.2024         ada"}),
      tooltest::JsonStrings(r.out, "shown"));

  // The text form says the same for a person.
  const CommandResult text =
      RunCommand({"explain", dir.path() + "/d.ini", "--scene", "model",
                  "--user", "ada", "--time", "2024-03-01T10:30:00"},
                 dir.path());
  ASSERT_EQ(0, text.status) << text.err;
  EXPECT_NE(std::string::npos, text.out.find("text1 (line 15): "));
  EXPECT_NE(std::string::npos, text.out.find("    {username} = \"ada\"\n"));
  EXPECT_NE(std::string::npos,
            text.out.find("margins (left, top, right, bottom) 20, 10, 30, 40"));
}

}  // namespace
