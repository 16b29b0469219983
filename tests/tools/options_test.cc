// Parsing the command line of `watermark`.

#include "tools/watermark/cli/options.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kcore/time.h"
#include "kgeom/length_unit.h"
#include "tools/watermark/cli/command_line.h"
#include "tools/watermark/cli/help.h"
#include "tools/watermark/cli/nearest_word.h"
#include "tools/watermark/session/scene_table.h"

namespace {

using wmtool::Command;
using wmtool::Options;
using wmtool::SceneKind;

// Bundles ParseCommandLine's return value with what it wrote; ok stays false until the parser says
// otherwise.
struct Parsed {
  bool ok = false;
  Options options;
  std::string error;
};

// Each call parses into a freshly made Parsed, so no option carries over from an earlier case.
Parsed Parse(const std::vector<std::string>& args) {
  Parsed p;
  p.ok = wmtool::ParseCommandLine(args, &p.options, &p.error);
  return p;
}

// Every refusal must contain the expected phrase and fit on one line. A typo close to a known word
// gets a "did you mean" hint, and anything farther points to the help with "(see".
TEST(ParseCommandLine, RefusesWhatAPersonCanFix) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // a part of the reason
  };
  // The table marks these limits: a size side must be 1 to 131072 with no spaces, a resolution 1
  // to 19200 in plain decimal, a time must be a real calendar time, units are lower case only, and
  // a preference must be one of the two show_when names set to true or false.
  const Case kCases[] = {
      {{}, "no command given"},
      {{"draw"}, "unknown command 'draw' (see"},
      {{"rendr"}, "unknown command 'rendr' (did you mean 'render'?)"},
      {{"lnit", "a.ini"}, "unknown command 'lnit' (did you mean 'lint'?)"},
      {{"--verison"}, "unknown option '--verison' (did you mean '--version'?)"},
      {{"--frobnicate"}, "unknown option '--frobnicate' (see"},
      {{"render", "--sise", "1x1"},
       "unknown option '--sise' (did you mean '--size'?)"},
      {{"stamp", "a.ini", "b.pdf", "--out-dri", "x"},
       "unknown option '--out-dri' (did you mean '--out-dir'?)"},
      {{"render", "--jbos", "2"}, "unknown option '--jbos' (see"},
      {{"render", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"render", "-x"}, "unknown option '-x'"},
      {{"migrate", "a.ini", "--scene", "model"},
       "migrate does not take --scene"},
      {{"models", "-o", "x.png"}, "models does not take -o"},
      {{"lint", "a.ini", "-o", "x"}, "lint does not take -o"},
      {{"render", "--size"}, "--size needs a value"},
      {{"render", "-o"}, "-o needs a value"},
      {{"render", "-o", ""}, "no output file named"},
      {{"render", "--print=yes"}, "--print takes no value"},
      {{"render", "a.ini", "b.ini"}, "more than one definition"},
      {{"fill"}, "fill needs a DEFINITION"},
      {{"migrate"}, "migrate needs a DEFINITION"},
      {{"lint"}, "lint needs a DEFINITION"},
      {{"--version", "render"}, "--version takes nothing"},
      {{"render", "--scene", "Model"}, "is not a scene kind"},
      {{"render", "--scene", "3d"}, "is not a scene kind"},
      {{"render", "--size", "1920"}, "is not WIDTHxHEIGHT"},
      {{"render", "--size", "0x10"}, "is not WIDTHxHEIGHT"},
      {{"render", "--size", "10x-1"}, "is not WIDTHxHEIGHT"},
      {{"render", "--size", "10x131073"}, "is not WIDTHxHEIGHT"},
      {{"render", "--size", "99999999999x1"}, "is not WIDTHxHEIGHT"},
      {{"render", "--size", " 10x10"}, "is not WIDTHxHEIGHT"},
      {{"render", "--print-area", "10*10"}, "is not WIDTHxHEIGHT"},
      {{"render", "--print-offset", "10"}, "is not X,Y"},
      {{"render", "--dpi", "0"}, "is not a resolution"},
      {{"render", "--dpi", "19201"}, "is not a resolution"},
      {{"render", "--dpi", "1e3"}, "is not a resolution"},
      {{"render", "--dpi", "nan"}, "is not a resolution"},
      {{"render", "--dpi", "."}, "is not a resolution"},
      {{"render", "--time", "2024-02-30T10:00:00"}, "is not a local time"},
      {{"render", "--time", "yesterday"}, "is not a local time"},
      {{"render", "--units", "km"}, "is not a length unit"},
      {{"render", "--units", "MM"}, "is not a length unit"},
      {{"render", "--property", "Material"}, "is not NAME=VALUE"},
      {{"render", "--pref", "show_when_viewing"}, "is not NAME=true"},
      {{"render", "--pref", "show_when_viewing=yes"}, "is not NAME=true"},
      {{"render", "--pref", "General/Watermarks/other=true"},
       "is not NAME=true"},
      {{"render", "--background", ""}, "no image named"},
  };
  for (const Case& c : kCases) {
    std::string shown;
    // Each argument is wrapped in brackets so an empty one, as in "-o" "", still shows in the
    // trace.
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(std::string::npos, p.error.find(c.error)) << p.error;
    // An error with a line break in it would fail here.
    EXPECT_EQ(std::string::npos, p.error.find('\n'));
  }
}

// A bare render command gives the drawing scene, a 1920x1080 view at 96 dpi, and every optional
// setting left empty.
TEST(ParseCommandLine, DefaultsAreThoseScriptsRelyOn) {
  const Parsed p = Parse({"render"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(Command::kRender, p.options.command);
  EXPECT_EQ("", p.options.definition);
  EXPECT_EQ("", p.options.output);
  const wmtool::ViewOptions& v = p.options.view;
  // scene points into the scene table, so its C-string name is compared with STREQ.
  EXPECT_STREQ("drawing", v.scene->name);
  EXPECT_EQ(1920u, v.size.width);
  EXPECT_EQ(1080u, v.size.height);
  EXPECT_EQ(96.0f, v.dpi);
  EXPECT_FALSE(v.print);
  // Empty optionals mean a flag was not given, as opposed to given with an empty value.
  EXPECT_FALSE(v.print_area);
  EXPECT_FALSE(v.user);
  EXPECT_FALSE(v.time);
  EXPECT_FALSE(v.units);
  EXPECT_FALSE(v.HasModelOptions());
}

// Both "--name value" and "--name=value" forms appear. "--property=Finish=a=b" shows that the
// inline form splits only at its first '=', so the value keeps its own.
TEST(ParseCommandLine, ReadsEveryViewOption) {
  const Parsed p = Parse({"render",
                          "def.ini",
                          "--scene",
                          "model-drawing",
                          "--size=800x600",
                          "--dpi",
                          "300",
                          "--print",
                          "--print-area",
                          "700x500",
                          "--print-offset",
                          "10,20",
                          "--user",
                          "ada",
                          "--time",
                          "2024-03-01T10:30:00",
                          "--file",
                          "plan.dwg",
                          "--units",
                          "none",
                          "--component",
                          "Bolt",
                          "--root",
                          "Assembly",
                          "--path",
                          "A/B",
                          "--property",
                          "Material=Steel",
                          "--property=Finish=a=b",
                          "--pref",
                          "show_when_printing=false",
                          "--pref",
                          "General/Watermarks/show_when_viewing=true",
                          "--background",
                          "bg.png",
                          "-o",
                          "out.pdf"});
  ASSERT_TRUE(p.ok) << p.error;
  const wmtool::ViewOptions& v = p.options.view;
  EXPECT_EQ("def.ini", p.options.definition);
  EXPECT_EQ("out.pdf", p.options.output);
  EXPECT_STREQ("model-drawing", v.scene->name);
  EXPECT_EQ(800u, v.size.width);
  EXPECT_EQ(600u, v.size.height);
  EXPECT_EQ(300.0f, v.dpi);
  EXPECT_TRUE(v.print);
  ASSERT_TRUE(v.print_area);
  EXPECT_EQ(700u, v.print_area->width);
  EXPECT_EQ(500u, v.print_area->height);
  EXPECT_TRUE(v.has_print_offset);
  EXPECT_EQ(10u, v.print_offset_x);
  EXPECT_EQ(20u, v.print_offset_y);
  EXPECT_EQ("ada", v.user.value_or(""));
  EXPECT_EQ(kcore::Time::ParseLocal("2024-03-01T10:30:00"), v.time);
  EXPECT_EQ("plan.dwg", v.file.value_or(""));
  // "none" parses to UNKNOWN; 99 is a fallback that cannot equal UNKNOWN, so an empty optional
  // would fail here.
  EXPECT_EQ(kgeom::LengthUnit::UNKNOWN, v.units.value_or(99));
  EXPECT_EQ("Bolt", v.component.value_or(""));
  EXPECT_EQ("Assembly", v.root.value_or(""));
  EXPECT_EQ("A/B", v.path.value_or(""));
  // Kept in the order given, each split later at its first '='.
  EXPECT_EQ((std::vector<std::string>{"Material=Steel", "Finish=a=b"}),
            v.properties);
  // A short preference name gains the "General/Watermarks/" prefix, a full name is kept as it is,
  // and both keep the order given.
  ASSERT_EQ(2u, v.preferences.size());
  EXPECT_EQ("General/Watermarks/show_when_printing", v.preferences[0].first);
  EXPECT_FALSE(v.preferences[0].second);
  EXPECT_EQ("General/Watermarks/show_when_viewing", v.preferences[1].first);
  EXPECT_TRUE(v.preferences[1].second);
  EXPECT_EQ("bg.png", v.background);
}

// Each unit name round-trips through GetAbbreviation, and each scene name resolves to its own
// table row.
TEST(ParseCommandLine, EveryUnitAndSceneByName) {
  for (const char* unit : {"mm", "cm", "m", "in", "ft"}) {
    SCOPED_TRACE(unit);
    const Parsed p = Parse({"models", "--units", unit});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_STREQ(unit,
                 kgeom::LengthUnit::GetAbbreviation(*p.options.view.units));
  }
  for (const SceneKind& kind : wmtool::SceneKinds()) {
    SCOPED_TRACE(kind.name);
    const Parsed p = Parse({"models", "--scene", kind.name});
    ASSERT_TRUE(p.ok) << p.error;
    // Compared by address: the parser hands back the row of SceneKinds() itself, not a copy.
    EXPECT_EQ(&kind, p.options.view.scene);
  }
}

// The scene kinds are one table: the option's help lists every row, and
// README's table of view options names the same kinds in the same order.
TEST(SceneKinds, HelpAndReadmeListTheTable) {
  // For each kind the render help must show its name followed by two spaces, as in a column
  // layout, and the first line of its help text.
  const std::string help = wmtool::HelpText(Command::kRender);
  std::vector<std::string> in_help;
  std::vector<std::string> names;
  for (const SceneKind& kind : wmtool::SceneKinds()) {
    names.push_back(kind.name);
    // strcspn gives the length up to the first newline, or the whole string if it has none.
    const std::string first_line(kind.help, std::strcspn(kind.help, "\n"));
    EXPECT_NE(std::string::npos, help.find(std::string(kind.name) + "  "))
        << kind.name;
    EXPECT_NE(std::string::npos, help.find(first_line)) << kind.name;
  }
  std::ifstream readme(WM_README);
  ASSERT_TRUE(readme) << WM_README;
  std::string line;
  std::vector<std::string> in_readme;
  while (std::getline(readme, line)) {
    const std::string row = "| `--scene KIND` |";
    // Only lines that begin with the exact row prefix are read; compare returns 0 on a match.
    if (line.compare(0, row.size(), row) != 0) continue;
    // "| `--scene KIND` | `model`, `drawing`, ... | `drawing` |": the kinds
    // are the quoted names of the second column.
    const size_t end = line.find('|', row.size());
    const std::string column = line.substr(row.size(), end - row.size());
    // For the column " `model`, `drawing` " the first pass finds backticks at 1 and 7 and takes
    // "model", then resumes at 8 and takes "drawing" from the backticks at 10 and 18.
    for (size_t at = column.find('`'); at != std::string::npos;
         at = column.find('`', at)) {
      const size_t close = column.find('`', at + 1);
      in_readme.push_back(column.substr(at + 1, close - at - 1));
      at = close + 1;
    }
  }
  // The help and the README must list the same names in the table's order.
  EXPECT_EQ(names, in_readme);
  // This must match the scene a bare render gets.
  EXPECT_STREQ("drawing", wmtool::DefaultSceneKind()->name);
}

// A repeated option keeps its last value, and "--" makes the next argument the definition even
// when it starts with dashes.
TEST(ParseCommandLine, LaterValuesWinAndDashesEndOptions) {
  const Parsed p = Parse({"render", "--scene", "image", "--scene", "document",
                          "--", "--odd-name.ini"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_STREQ("document", p.options.view.scene->name);
  EXPECT_EQ("--odd-name.ini", p.options.definition);
}

// Help is accepted even next to a bad value such as "--size bogus", and a command given before or
// after it is still recorded; with no command it stays kNone.
TEST(ParseCommandLine, HelpWinsOverEverythingElse) {
  struct Case {
    std::vector<std::string> args;
    Command command;
  };
  const Case kCases[] = {
      {{"--help"}, Command::kNone},
      {{"-h"}, Command::kNone},
      {{"--help", "fill"}, Command::kFill},
      {{"render", "--size", "bogus", "--help"}, Command::kRender},
      {{"fill", "-h"}, Command::kFill},
      {{"migrate", "--help"}, Command::kMigrate},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    const Parsed p = Parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.help);
    EXPECT_EQ(c.command, p.options.command);
  }
  // After "--" it is a definition's name.
  const Parsed p = Parse({"render", "--", "--help"});
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.options.help);
  EXPECT_EQ("--help", p.options.definition);
}

// A print area or offset without printing is refused with an error naming the option. The same
// view passes once the second argument, printing, is true, and an empty view always passes.
TEST(CheckPrintOptions, PrintAreaAndOffsetOnlyWhenPrinting) {
  wmtool::ViewOptions view;
  std::string error;
  EXPECT_TRUE(wmtool::CheckPrintOptions(view, false, &error));
  view.print_area = wmtool::Size{10, 10};
  EXPECT_FALSE(wmtool::CheckPrintOptions(view, false, &error));
  EXPECT_NE(std::string::npos, error.find("--print-area"));
  EXPECT_TRUE(wmtool::CheckPrintOptions(view, true, &error));
  view.print_area.reset();
  view.has_print_offset = true;
  EXPECT_FALSE(wmtool::CheckPrintOptions(view, false, &error));
  EXPECT_NE(std::string::npos, error.find("--print-offset"));
}

// Sizes accept 1 to 131072 per side, with a lower-case x between exactly two numbers. Offsets
// accept zero but no spaces. Resolutions accept fractions from 1 to 19200, so 0.5 and 19201 fall
// outside.
TEST(ParseValues, BoundariesOfSizesOffsetsAndResolutions) {
  wmtool::Size size;
  EXPECT_TRUE(wmtool::ParseSize("1x1", &size));
  EXPECT_TRUE(wmtool::ParseSize("131072x131072", &size));
  EXPECT_EQ(131072u, size.width);
  EXPECT_FALSE(wmtool::ParseSize("x", &size));
  EXPECT_FALSE(wmtool::ParseSize("10x10x10", &size));
  EXPECT_FALSE(wmtool::ParseSize("10X10", &size));
  // Both start at 1, so reading 0 afterwards shows the parser overwrote them.
  unsigned x = 1;
  unsigned y = 1;
  EXPECT_TRUE(wmtool::ParseOffset("0,0", &x, &y));
  EXPECT_EQ(0u, x);
  EXPECT_FALSE(wmtool::ParseOffset("1, 2", &x, &y));
  float dpi = 0;
  EXPECT_TRUE(wmtool::ParseDpi("1", &dpi));
  EXPECT_TRUE(wmtool::ParseDpi("72.5", &dpi));
  EXPECT_EQ(72.5f, dpi);
  EXPECT_TRUE(wmtool::ParseDpi("19200", &dpi));
  EXPECT_FALSE(wmtool::ParseDpi("0.5", &dpi));
  EXPECT_FALSE(wmtool::ParseDpi("-96", &dpi));
  EXPECT_FALSE(wmtool::ParseDpi("96dpi", &dpi));
}

}  // namespace

// The cases show a suggestion only for a close enough word: "paint" is two edits from "lint" (p to
// l, drop a), more than 5/3, so nothing is offered, while "--outdir" is one insertion away, within
// 8/3.
TEST(NearestWord, SuggestsOnlyANearWord) {
  const std::vector<std::string> words = {"render", "models", "migrate", "lint",
                                          "--out-dir"};
  struct Case {
    const char* typed;
    const char* nearest;  // "" for no suggestion
  };
  const Case kCases[] = {
      {"rendre", "render"},   // two neighbours swapped: one edit
      {"modles", "models"},   // likewise
      {"migrat", "migrate"},  // one deleted
      {"lnt", "lint"},        // short: one edit at most
      {"lnit", "lint"},
      {"li", ""},  // two edits from "lint", more than a third of two bytes
      {"--outdir", "--out-dir"},
      {"render", ""},  // a word of the list needs no hint
      {"", ""},
      {"paint", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    // An exact word of the list, or an empty string, gets an empty suggestion.
    EXPECT_EQ(c.nearest, wmtool::NearestWord(c.typed, words));
  }
  EXPECT_EQ(0u, wmtool::EditDistance("", ""));
  EXPECT_EQ(3u, wmtool::EditDistance("", "abc"));
  // A swap of neighbours counts as one edit here, and "kitten" to "sitting" counts three: k to s,
  // e to i, and an added g.
  EXPECT_EQ(1u, wmtool::EditDistance("ab", "ba"));
  EXPECT_EQ(3u, wmtool::EditDistance("kitten", "sitting"));
}
