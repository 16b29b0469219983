// The built `watermark` command: help, version, and the errors a person can
// fix, each one line on standard error with exit status 2 and no output
// file left behind.

#include <sys/stat.h>
#include <unistd.h>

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

// Counts newline characters: one finished line is 1, and a last line without its newline is not
// counted.
int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

TEST(WatermarkHelp, GeneralAndPerCommand) {
  TempDir dir;
  const CommandResult general = RunCommand({"--help"}, dir.path());
  EXPECT_EQ(0, general.status);
  EXPECT_EQ("", general.err);
  // Each command must appear indented by two spaces in the general help, and its own help must
  // start with its usage line at offset 0.
  for (const char* command : {"render", "models", "fill", "migrate", "lint"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(std::string::npos, general.out.find(std::string("  ") + command))
        << general.out;
    const CommandResult help = RunCommand({command, "--help"}, dir.path());
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.find(std::string("Usage: watermark ") + command))
        << help.out;
  }
  // The view options are spelled as scripts rely on.
  const CommandResult render = RunCommand({"render", "--help"}, dir.path());
  for (const char* option :
       {"--scene KIND", "--size WxH", "--dpi N", "--print ", "--print-area WxH",
        "--print-offset X,Y", "--user NAME", "--time YYYY-MM-DDTHH:MM:SS",
        "--file NAME", "--units ABBR", "--component NAME", "--root NAME",
        "--path PATH", "--property NAME=VALUE", "--pref NAME=true|false",
        "--background IMAGE", "-o, --output OUT", "model-drawing", "ecad2"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(std::string::npos, render.out.find(option));
  }
  // Help output writes nothing into the run folder.
  EXPECT_TRUE(dir.List().empty());
}

TEST(WatermarkVersion, NamesTheVersionAndThePlugin) {
  TempDir dir;
  const CommandResult r = RunCommand({"--version"}, dir.path());
  EXPECT_EQ(0, r.status);
  // "watermark MAJOR.MINOR.PATCH", then the plug-in's absolute path.
  const size_t line_end = r.out.find('\n');
  ASSERT_NE(std::string::npos, line_end) << r.out;
  const std::string version = r.out.substr(0, line_end);
  // substr(10) skips the ten characters of "watermark "; the rest must be only digits and dots
  // with exactly two dots, so 1.4.0 passes and 1.4 fails.
  ASSERT_EQ(0u, version.find("watermark ")) << version;
  int dots = 0;
  for (char c : version.substr(10)) {
    EXPECT_TRUE((c >= '0' && c <= '9') || c == '.') << version;
    dots += c == '.' ? 1 : 0;
  }
  EXPECT_EQ(2, dots);
  // Everything after the first newline is the plug-in line.
  const std::string plugin = r.out.substr(line_end + 1);
  EXPECT_EQ(0u, plugin.find("plug-in: /")) << plugin;
  // The plug-in by its versioned soname: libwatermark.so.MAJOR.MINOR.
  const size_t name = plugin.rfind("/libwatermark.so.");
  ASSERT_NE(std::string::npos, name) << plugin;
  // No slash after the soname's slash, so the versioned soname is the last part of the path.
  EXPECT_EQ(std::string::npos, plugin.find('/', name + 1)) << plugin;
  EXPECT_EQ('\n', plugin.back()) << plugin;
}

TEST(WatermarkErrors, OneLineStatusTwoAndNoOutputLeft) {
  // A local server answers 404 for /missing.ini, so URL load errors are tested without the outside
  // network.
  testsupport::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  testsupport::TestHttpServer::Response not_found;
  not_found.status = 404;
  not_found.body = "not here";
  server.Set("/missing.ini", not_found);
  const std::string data = DataDir();
  const std::string pages = data + "/pages.ini";
  struct Case {
    std::vector<std::string> args;
    const char* error;  // a part of the line on standard error
  };
  const Case kCases[] = {
      {{}, "no command given"},
      {{"paint"}, "unknown command 'paint'"},
      {{"render", "--dpi", "0", pages}, "--dpi: '0' is not a resolution"},
      {{"render", "nope.ini", "-o", "out.png"},
       "nope.ini: cannot read the definition: No such file or directory"},
      {{"models", data}, "cannot read the definition: is a folder"},
      {{"fill", "/dev/null/x.ini"}, "cannot read the definition"},
      {{"render", "ftp://example.com/a.ini", "-o", "out.png"},
       "give a path or an http or https URL"},
      {{"render", server.Url("/missing.ini"), "-o", "out.png"},
       "/missing.ini: cannot load the definition"},
      {{"migrate", server.Url("/missing.ini"), "-o", "out.ini"},
       "/missing.ini: cannot load the definition"},
      {{"render", pages, "-o", "."},
       ".: is a folder; -o names the output file (such as ./preview.png)"},
      {{"fill", pages, "-o", data}, "is a folder; -o names the output file"},
      {{"stamp", "--out-dri", data, pages, pages},
       "unknown option '--out-dri' (did you mean '--out-dir'?)"},
      {{"render", pages, "-o", "out.txt"},
       "out.txt: the output must end in .png, .pdf or .svg"},
      {{"render", pages, "-o", "no-such-folder/out.png"},
       "no-such-folder/out.png: cannot"},
      {{"render", pages, "-o", "no-such-folder/out.pdf"},
       "no-such-folder/out.pdf"},
      // The output is looked at before the definition is read.
      {{"render", "nope.ini", "-o", "no-such-folder/out.svg"},
       "no-such-folder/out.svg: cannot write the file: its folder"},
      {{"fill", pages, "-o", "no-such-folder/out.ini"},
       "no-such-folder/out.ini: cannot write the file"},
      {{"migrate", pages, "-o", "no-such-folder/out.ini"},
       "no-such-folder/out.ini: cannot write the file"},
      {{"render", pages, "--size", "40000x40000", "-o", "big.png"},
       "big.png: cannot make a page of 40000 x 40000 pixels"},
      {{"render", pages, "--print-area", "100x100", "-o", "out.png"},
       "--print-area applies only to a printed page"},
      {{"models", pages, "--print-offset", "1,1"},
       "--print-offset applies only to a printed page"},
      {{"render", pages, "--scene", "image", "--background", "nope.png", "-o",
        "out.png"},
       "nope.png: cannot load the background picture"},
      {{"render", pages, "--scene", "image", "--background", pages, "-o",
        "out.png"},
       "cannot load the background picture"},
      {{"lint", "nope.ini"}, "nope.ini"},
      {{"lint", server.Url("/missing.ini")},
       "/missing.ini: cannot load the definition"},
  };
  // Every case gets a fresh folder so it can check that nothing was written there.
  for (const Case& c : kCases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    TempDir dir;
    const CommandResult r = RunCommand(c.args, dir.path());
    // Status 2, nothing on standard output, exactly one line on standard error that contains the
    // expected part.
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ(1, LineCount(r.err)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
    // The streamed front() is evaluated only when the check fails, which is when the list is not
    // empty.
    EXPECT_TRUE(dir.List().empty()) << dir.List().front();
  }
}

TEST(WatermarkErrors, AFailedWriteKeepsTheFileThatWasThere) {
  TempDir dir;
  const std::string target = dir.path() + "/keep.ini";
  // The file's content "old" is what each failed run below must leave untouched.
  tooltest::WriteFile(target, "old");
  // A definition that cannot be read changes nothing.
  CommandResult r =
      RunCommand({"migrate", "nope.ini", "-o", target}, dir.path());
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("old", tooltest::ReadFile(target));
  // A read-only folder refuses the new file; the old one stays.
  const std::string locked = dir.path() + "/locked";
  ASSERT_EQ(0, ::mkdir(locked.c_str(), 0755));
  tooltest::WriteFile(locked + "/out.png", "old");
  // The mode is set back to 0755 afterwards so the temporary folder can remove out.png when it is
  // destroyed.
  ASSERT_EQ(0, ::chmod(locked.c_str(), 0555));
  // The probe confirms the folder really refuses new files before a refusal from the command is
  // expected.
  if (::access((locked + "/probe").c_str(), W_OK) != 0 &&
      ::geteuid() != 0) {  // root writes anywhere
    r = RunCommand(
        {"render", DataDir() + "/pages.ini", "-o", locked + "/out.png"},
        dir.path());
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("old", tooltest::ReadFile(locked + "/out.png"));
  }
  ::chmod(locked.c_str(), 0755);
  // A folder in the way is not replaced.
  const std::string folder = dir.path() + "/out.svg";
  // A folder with the output's name stands where the file would go; after the run it must still be
  // a folder.
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
  r = RunCommand({"render", DataDir() + "/pages.ini", "-o", folder},
                 dir.path());
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("out.svg")) << r.err;
  struct stat st;
  EXPECT_TRUE(::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST(WatermarkWarnings, AnImageThatFailsIsDrawnWithoutAndSaidSo) {
  TempDir dir;
  // layout.ini names a picture that is not there: the run still succeeds, prints the output name
  // and gives exactly one warning line.
  const CommandResult r = RunCommand(
      {"render", DataDir() + "/layout.ini", "-o", "out.png"}, dir.path());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("out.png\n", r.out);
  EXPECT_EQ(1, LineCount(r.err));
  EXPECT_NE(
      std::string::npos,
      r.err.find("warning: image 'missing.png' (file://" + DataDir() +
                 "/missing.png) could not be loaded: cannot open " + DataDir() +
                 "/missing.png: No such file or directory; "
                 "it is not drawn"))
      << r.err;
}

TEST(WatermarkWarnings, OptionsTheSceneCannotUse) {
  TempDir dir;
  // models draws the drawing scene, so the model and picture options are ignored with warnings
  // while the status stays 0.
  const CommandResult r =
      RunCommand({"models", DataDir() + "/pages.ini", "--component", "Bolt",
                  "--background", DataDir() + "/block.png"},
                 dir.path());
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.err.find("--component, --root, --path and --property are "
                       "ignored: the drawing scene shows no model instance"));
  EXPECT_NE(std::string::npos,
            r.err.find("--background is ignored: the drawing scene shows no "
                       "picture"));
}

}  // namespace
