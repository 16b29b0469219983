// watermark models: the markup and its models after one draw, for every
// kind of scene, on screen and on paper, from files and from a server.

#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "support/test_http_server.h"

namespace {

using tooltest::CommandResult;
using tooltest::DataDir;
using tooltest::RunCommand;
using tooltest::TempDir;

// Thin wrapper over tooltest::JsonStrings; the tests below treat its result as one entry per
// occurrence of key in the printed JSON, in order, and use its size as a count (five "type"
// entries, for instance, would be taken as five models).
std::vector<std::string> Strings(const std::string& json,
                                 const std::string& key) {
  return tooltest::JsonStrings(json, key);
}

// Counterpart for non-string values such as booleans and numbers, which the tests compare as their
// text, e.g. "true" or "800".
std::vector<std::string> Scalars(const std::string& json,
                                 const std::string& key) {
  return tooltest::JsonScalars(json, key);
}

// Runs the tool's models command with its working directory set to a TempDir that exists only for
// this call, so file arguments are built from DataDir() or a URL.
CommandResult Models(const std::vector<std::string>& args) {
  TempDir dir;
  // The command word has to come first; the caller's arguments follow it unchanged.
  std::vector<std::string> all = {"models"};
  all.insert(all.end(), args.begin(), args.end());
  return RunCommand(all, dir.path());
}

// Compare and mixed scenes show the page of their base kind: drawing-compare and model-drawing
// show drawing, image-compare shows image, and ecad2 shows ecad.
TEST(WatermarkModels, EachSceneKindShowsItsPage) {
  struct Case {
    const char* scene;
    const char* page;
  };
  const Case kCases[] = {
      {"model", "model"},
      {"drawing", "drawing"},
      {"drawing-compare", "drawing"},
      {"model-drawing", "drawing"},
      {"image", "image"},
      {"image-compare", "image"},
      {"document", "document"},
      {"ecad", "ecad"},
      {"ecad2", "ecad"},
  };
  for (const Case& c : kCases) {
    // All kinds share one loop, so the trace names the scene that failed.
    SCOPED_TRACE(c.scene);
    const CommandResult r =
        Models({DataDir() + "/pages.ini", "--scene", c.scene});
    // ASSERT returns from the whole test, so a scene that fails here hides the kinds after it;
    // r.err is printed to show why it failed.
    ASSERT_EQ(0, r.status) << r.err;
    // A clean run writes nothing to standard error, not even a warning.
    EXPECT_EQ("", r.err);
    EXPECT_EQ(std::vector<std::string>{c.page}, Strings(r.out, "page"));
    // Each page's one text names its own section: the component showed
    // the page the command reports.
    EXPECT_EQ(std::vector<std::string>{c.page}, Strings(r.out, "text"));
  }
}

// Compares the whole output against a stored file with the extents masked, then checks the extents
// on their own by ranges, because their exact values depend on the fonts installed.
TEST(WatermarkModels, TextsAndImagesAsTheComponentSetThemUp) {
  const CommandResult r =
      Models({DataDir() + "/layout.ini", "--user", "ada", "--size", "800x600"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(tooltest::Expected("layout-models.json"),
            tooltest::MaskExtents(r.out));
  // The extents come from the fonts: a two-line rotated block, and one
  // line of 13 letters in 12 points.
  std::vector<std::pair<double, double>> extents;
  // Each extent is read as the text "W, H" and split into a pair of numbers.
  for (const std::string& extent : tooltest::JsonArrays(r.out, "extent")) {
    // The separator is a comma and a space, so the height starts at comma + 2.
    const size_t comma = extent.find(", ");
    ASSERT_NE(std::string::npos, comma) << extent;
    extents.emplace_back(std::stod(extent.substr(0, comma)),
                         std::stod(extent.substr(comma + 2)));
  }
  // Index 0 is the rotated block and index 1 the single line.
  ASSERT_EQ(2u, extents.size());
  EXPECT_GT(extents[0].first, 100);
  EXPECT_GT(extents[0].second, 60);
  // Bounds for 13 letters in 12 points: 60 to 130 wide is about 4.6 to 10 points per letter, and a
  // height between 12 and 24 is more than the font size but less than two lines.
  EXPECT_GT(extents[1].first, 60);
  EXPECT_LT(extents[1].first, 130);
  EXPECT_GT(extents[1].second, 12);
  EXPECT_LT(extents[1].second, 24);
}

// The visible and prints flags follow the preferences and printing follows --print, while the
// model count depends only on the preference of the current medium: hiding on screen empties the
// screen but leaves paper at 4 models, and hiding on paper empties a print.
TEST(WatermarkModels, ScreenAndPaperFollowThePreferences) {
  const std::string layout = DataDir() + "/layout.ini";
  struct Case {
    std::vector<std::string> args;
    const char* visible;
    const char* prints;
    const char* printing;
    // The number of "type" entries, taken as the number of models drawn.
    size_t models;
  };
  const Case kCases[] = {
      {{}, "true", "true", "false", 4},
      {{"--pref", "show_when_viewing=false"}, "false", "true", "false", 0},
      {{"--print"}, "true", "true", "true", 4},
      {{"--print", "--pref", "show_when_viewing=false"},
       "false",
       "true",
       "true",
       4},
      {{"--print", "--pref", "General/Watermarks/show_when_printing=false"},
       "true",
       "false",
       "true",
       0},
  };
  for (const Case& c : kCases) {
    // The definition comes first and the case's flags after it.
    std::vector<std::string> args = {layout};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // For the first case, which adds no flags, the trace shows the layout path itself.
    SCOPED_TRACE(args.back());
    const CommandResult r = Models(args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::vector<std::string>{c.visible}, Scalars(r.out, "visible"));
    EXPECT_EQ(std::vector<std::string>{c.prints}, Scalars(r.out, "prints"));
    EXPECT_EQ(std::vector<std::string>{c.printing}, Scalars(r.out, "printing"));
    EXPECT_EQ(c.models, Strings(r.out, "type").size());
  }
}

// Both runs use the same size and print area; only the second adds --print-offset.
TEST(WatermarkModels, ThePrintedPageIsThePrintAreaShiftedByTheOffset) {
  const std::string layout = DataDir() + "/layout.ini";
  const CommandResult plain =
      Models({layout, "--print", "--size", "300x200", "--print-area", "800x600",
              "--dpi", "96"});
  const CommandResult shifted =
      Models({layout, "--print", "--size", "300x200", "--print-area", "800x600",
              "--print-offset", "10,20"});
  ASSERT_EQ(0, plain.status) << plain.err;
  ASSERT_EQ(0, shifted.status) << shifted.err;
  // The printed page takes its size from --print-area, 800x600, not from --size, 300x200.
  EXPECT_EQ((std::vector<std::string>{"800", "600"}),
            (std::vector<std::string>{Scalars(plain.out, "width")[0],
                                      Scalars(plain.out, "height")[0]}));
  // Texts and images move left by x and down (y upwards) by y.
  const std::vector<std::string> x0 = Scalars(plain.out, "x");
  const std::vector<std::string> x1 = Scalars(shifted.out, "x");
  const std::vector<std::string> y0 = Scalars(plain.out, "y");
  const std::vector<std::string> y1 = Scalars(shifted.out, "y");
  // Both runs must give four models, so index i names the same model in each.
  ASSERT_EQ(4u, x0.size());
  ASSERT_EQ(4u, x1.size());
  for (size_t i : {0u, 1u, 3u}) {  // model 2 is the image that failed
    SCOPED_TRACE(i);
    // A model at (100, 50) in the plain run is expected at (90, 30) in the shifted run.
    EXPECT_EQ(std::stod(x0[i]) - 10, std::stod(x1[i]));
    EXPECT_EQ(std::stod(y0[i]) - 20, std::stod(y1[i]));
  }
}

// Every scene fills in the host values, but only the scenes built on a 3D model replace the
// component and property variables; the other scenes keep those placeholders as typed.
TEST(WatermarkModels, TextVariablesFromTheHostSettings) {
  const std::string variables = DataDir() + "/variables.ini";
  // The two properties differ only in the case of their name, and both values appear in the
  // models' text, in the order given.
  const std::vector<std::string> common = {"--user",      "ada",
                                           "--time",      "2024-03-01T10:30:00",
                                           "--file",      "plan.dwg",
                                           "--units",     "in",
                                           "--component", "Bolt",
                                           "--root",      "Assembly",
                                           "--property",  "Material=Steel",
                                           "--property",  "MATERIAL=Zinc"};
  // The part every scene shares: --time comes out as a separate date and time, and the spaces at
  // both ends join it to the text around it.
  const std::string host = " user=ada date=2024-03-01 time=10:30:00 units=in ";
  // What scenes without a model leave in place; the bracketed spaces come out the same in every
  // expected text.
  const std::string unreplaced =
      "comp={compname} root={rootcompname} path={comppath} "
      "material=<Material> tab=[        ]";
  struct Case {
    const char* scene;
    std::string text;
  };
  const Case kCases[] = {
      {"model", "file=3D Model" + host +
                    "comp=Bolt root=Assembly path=Assembly/Bolt "
                    "material=Steel Zinc tab=[        ]"},
      {"model-drawing", "file=3D Model" + host +
                            "comp=Bolt root=Assembly path=Assembly/Bolt "
                            "material=Steel Zinc tab=[        ]"},
      {"drawing", "file=plan.dwg" + host + unreplaced},
      {"drawing-compare", "file=plan.dwg" + host + unreplaced},
      {"image", "file=plan.dwg" + host + unreplaced},
      // A document keeps {cr} and {lf}.
      {"document", "file=plan.dwg user=ada lines={cr}{lf}"},
      {"ecad2", "file=plan.dwg comp={compname}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scene);
    std::vector<std::string> args = {variables, "--scene", c.scene};
    args.insert(args.end(), common.begin(), common.end());
    const CommandResult r = Models(args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::vector<std::string>{c.text}, Strings(r.out, "text"));
  }
}

// Without flags each name falls back to "Model". A component alone also serves as root and path,
// and a root alone serves as component and path. A given --path is used as it is rather than built
// from root and component.
TEST(WatermarkModels, ModelInstanceDefaultsAndPath) {
  const std::string variables = DataDir() + "/variables.ini";
  struct Case {
    std::vector<std::string> args;
    // Matched with find, so a case only has to name the variables it is about.
    const char* names;  // a part of the text
  };
  const Case kCases[] = {
      {{}, "comp=Model root=Model path=Model "},
      {{"--component", "Bolt"}, "comp=Bolt root=Bolt path=Bolt "},
      {{"--root", "Assembly"}, "comp=Assembly root=Assembly path=Assembly "},
      {{"--root", "A", "--component", "B", "--path", "/top/b"},
       "comp=B root=A path=/top/b "},
      {{"--units", "none"}, "units=mm "},  // the default for 3D models
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.names);
    std::vector<std::string> args = {variables, "--scene", "model"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult r = Models(args);
    ASSERT_EQ(0, r.status) << r.err;
    // Checks there is exactly one text before indexing it with [0].
    ASSERT_EQ(1u, Strings(r.out, "text").size());
    EXPECT_NE(std::string::npos, Strings(r.out, "text")[0].find(c.names))
        << Strings(r.out, "text")[0];
  }
}

// In the image scene the file variable takes the picture's base name from --background, not its
// full path or the --file value.
TEST(WatermarkModels, TheImageSceneNamesItsPicture) {
  const CommandResult r =
      Models({DataDir() + "/variables.ini", "--scene", "image", "--background",
              DataDir() + "/block.png"});
  ASSERT_EQ(0, r.status) << r.err;
  ASSERT_EQ(1u, Strings(r.out, "text").size());
  // find returns 0 only when the text begins with this prefix.
  EXPECT_EQ(0u, Strings(r.out, "text")[0].find("file=block.png user="));
}

// The definition is served over HTTP, and its image names resolve against the definition's URL. An
// image with no body on the server is still listed, and it is reported on standard error without
// failing the run.
TEST(WatermarkModels, ADefinitionFromAServerResolvesItsImagesThere) {
  testsupport::TestHttpServer server;
  // Checks that the test server started before any body is set on it.
  ASSERT_TRUE(server.ok());
  server.SetBody("/defs/def.ini",
                 tooltest::ReadFile(DataDir() + "/layout.ini"));
  server.SetBody("/defs/block.png",
                 tooltest::ReadFile(DataDir() + "/block.png"));
  const CommandResult r =
      Models({server.Url("/defs/def.ini"), "--size", "800x600"});
  ASSERT_EQ(0, r.status) << r.err;
  // Both resolved URLs appear in the order the definition gives them, including missing.png, which
  // has no body set.
  EXPECT_EQ((std::vector<std::string>{server.Url("/defs/block.png"),
                                      server.Url("/defs/missing.png")}),
            Strings(r.out, "url"));
  EXPECT_NE(std::string::npos, r.out.find("\"pixels\": [16, 8]"));
  // The run still succeeded (status 0 above), yet the missing file is named on standard error.
  EXPECT_NE(std::string::npos, r.err.find("missing.png"));
}

// With no definition argument the tool uses the example in WM_EXAMPLES_DIR: a drawing page, a file
// URL to its logo, and the --file value as the text.
TEST(WatermarkModels, WithoutADefinitionTheBundledExample) {
  const CommandResult r = Models({"--user", "ada", "--file", "bracket.pdf"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::vector<std::string>{"drawing"}, Strings(r.out, "page"));
  EXPECT_EQ(std::vector<std::string>{"file://" + std::string(WM_EXAMPLES_DIR) +
                                     "/logo.png"},
            Strings(r.out, "url"));
  EXPECT_NE(std::string::npos, r.out.find("\"pixels\": [256, 256]"));
  EXPECT_NE(std::string::npos, r.out.find("\"hollow\": true"));
  EXPECT_NE(std::string::npos, r.out.find("\"text\": \"bracket.pdf\""));
}

}  // namespace
