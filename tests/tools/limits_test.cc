// The command under hostile inputs: definitions and downloads over the
// limits, a run interrupted while it downloads, many findings, silent
// picture servers, and URLs that carry a password.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "kestk/host.h"
#include "kestk/preferences.h"
#include "kestk/world.h"
#include "kestloader/loader.h"
#include "support/test_http_server.h"
#include "tools/watermark/lint/lint_command.h"

namespace {

using testsupport::TestHttpServer;
using tooltest::CommandResult;
using tooltest::RunCommand;
using tooltest::TempDir;

// Far more than the command needs for a small definition, far less than
// what the inputs below would take if they were read whole.
constexpr uint64_t kMemoryBound = uint64_t{256} << 20;

class WatermarkLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      ::unsetenv(name);
    }
  }
};

TEST_F(WatermarkLimits, ADefinitionOverTheLimitIsRefusedUnread) {
  TempDir dir;
  // 64 MB, sparse: nothing is written, and nothing may be read.
  const std::string big = dir.path() + "/big.ini";
  tooltest::WriteFile(big, "");
  ASSERT_EQ(0, ::truncate(big.c_str(), off_t{64} << 20));
  for (const char* command : {"lint", "migrate", "render", "models", "fill"}) {
    SCOPED_TRACE(command);
    const CommandResult r = RunCommand({command, big}, dir.path());
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("(max_definition_bytes)")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("67108864 bytes")) << r.err;
    EXPECT_LT(r.peak_bytes, kMemoryBound);
  }
}

TEST_F(WatermarkLimits, AnEndlessDefinitionDownloadStopsAtTheLimit) {
  TempDir dir;
  TestHttpServer server;
  ASSERT_TRUE(server.ok());
  TestHttpServer::Response endless;
  endless.generated = uint64_t{2} << 30;
  endless.no_length = true;
  server.Set("/big.ini", endless);
  for (const char* command : {"lint", "migrate", "render", "models", "fill"}) {
    SCOPED_TRACE(command);
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r =
        RunCommand({command, server.Url("/big.ini")}, dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(20));
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find("the definition is larger than the limit of 4194304 "
                         "bytes (max_definition_bytes)"))
        << r.err;
    EXPECT_LT(r.peak_bytes, kMemoryBound);
  }
  EXPECT_TRUE(dir.List().empty());
  // What the server managed to send: the limit (4 MiB) and what the
  // network held, far from the 2 GB it had.
  EXPECT_LT(server.BytesSent(), uint64_t{2} * (64u << 20));
}

// A definition that cannot be read to its end is not taken for a smaller
// one (fault_loop.py --cut-reads cuts a real file part way).
TEST_F(WatermarkLimits, AnUnreadableDefinitionFailsEveryCommand) {
  TempDir dir;
  const std::string picture = dir.path() + "/in.png";
  tooltest::WriteFile(
      picture, tooltest::ReadFile(std::string(WM_EXAMPLES_DIR) + "/logo.png"));
  const std::vector<std::vector<std::string>> kRuns = {
      {"render", "/proc/self/mem", "-o", "out.png"},
      {"models", "/proc/self/mem"},
      {"fill", "/proc/self/mem", "-o", "out.ini"},
      {"migrate", "/proc/self/mem", "-o", "out.ini"},
      {"lint", "/proc/self/mem"},
      {"check", "/proc/self/mem"},
      {"stamp", "/proc/self/mem", "in.png"},
  };
  for (const std::vector<std::string>& args : kRuns) {
    SCOPED_TRACE(args[0]);
    const CommandResult r = RunCommand(args, dir.path());
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("cannot read")) << r.err;
    EXPECT_EQ(std::vector<std::string>{"in.png"}, dir.List());
  }
}

TEST_F(WatermarkLimits, LintListsTheFirstFindingsAndCountsTheRest) {
  TempDir dir;
  // A page, so that the remarks are the only findings: lines 2 to 1501.
  std::string lines = "[drawing]\n";
  for (int i = 0; i < 1500; ++i) lines += "a remark\n";
  const std::string file = dir.path() + "/remarks.ini";
  tooltest::WriteFile(file, lines);
  const CommandResult r = RunCommand({"lint", file}, dir.path());
  EXPECT_EQ(1, r.status) << r.err;
  size_t count = 0;
  for (size_t at = r.out.find('\n'); at != std::string::npos;
       at = r.out.find('\n', at + 1))
    ++count;
  EXPECT_EQ(1001u, count);
  EXPECT_NE(std::string::npos, r.out.find(file + ":1001: warning: "));
  EXPECT_EQ(std::string::npos, r.out.find(file + ":1002: warning: "));
  EXPECT_NE(std::string::npos,
            r.out.find(file + ": \u2026 and 500 more findings\n"))
      << r.out.substr(r.out.size() - 200);
}

TEST_F(WatermarkLimits, AnInterruptedDownloadLeavesNothingBehind) {
  TestHttpServer server;
  ASSERT_TRUE(server.ok());
  TestHttpServer::Response slow;
  slow.body = std::string(1 << 20, 'x');
  slow.piece = 64 << 10;
  slow.pause = std::chrono::milliseconds(50);
  slow.no_length = true;
  server.Set("/logo.png", slow);
  server.Set("/wm.ini", slow);
  // A download is under way once a partial file is in the folder.
  const auto downloading = [](const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder, ignored)) {
      if (entry.path().filename().string().rfind("kestdl-", 0) == 0 &&
          entry.file_size(ignored) > 0)
        return true;
    }
    return false;
  };
  const struct {
    int signal_number;
    const char* command;
    const char* path;
  } kCases[] = {
      {SIGINT, "render", "/wm.ini"},
      {SIGTERM, "lint", "/wm.ini"},
      {SIGHUP, "render", "/logo.png"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.signal_number);
    TempDir dir;
    std::string definition = server.Url(c.path);
    if (std::string(c.path) == "/logo.png") {
      definition = dir.path() + "/wm.ini";
      tooltest::WriteFile(definition, "[drawing]\nnumimage=1\nimage1=" +
                                          server.Url("/logo.png") + "\n");
    }
    std::vector<std::string> args = {c.command, definition};
    if (std::string(c.command) == "render") {
      args.insert(args.end(), {"-o", "out.png"});
    }
    const CommandResult r = tooltest::RunCommandUntil(
        args, dir.path(), [&] { return downloading(dir.path()); },
        c.signal_number);
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(128 + c.signal_number, r.status) << r.err;
    std::vector<std::string> left = dir.List();
    left.erase(std::remove(left.begin(), left.end(), "wm.ini"), left.end());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

TEST_F(WatermarkLimits, UrlPasswordsAreNeverPrinted) {
  TempDir dir;
  TestHttpServer server;
  ASSERT_TRUE(server.ok());
  const std::string port = std::to_string(server.port());
  const std::string secret = "http://alice:s3cret@127.0.0.1:" + port;
  tooltest::WriteFile(dir.path() + "/wm.ini", "[drawing]\nnumimage=1\nimage1=" +
                                                  secret + "/missing.png\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"lint", secret + "/missing.ini"},
           {"render", secret + "/missing.ini"},
           {"render", dir.path() + "/wm.ini", "-o", "out.png"},
           {"lint", dir.path() + "/wm.ini"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const CommandResult r = RunCommand(args, dir.path());
    EXPECT_NE(0, r.status + static_cast<int>(r.err.size()));
    const std::string all = r.out + r.err;
    EXPECT_EQ(std::string::npos, all.find("s3cret")) << all;
    EXPECT_EQ(std::string::npos, all.find("alice")) << all;
    EXPECT_NE(std::string::npos, all.find("http://127.0.0.1:" + port + "/"))
        << all;
  }
}

TEST_F(WatermarkLimits, SilentPictureServersCostOneTimeoutTogether) {
  // Ten servers that accept and never answer, checked by lint's loader
  // with a short timeout: all ten together take one timeout.
  constexpr long kTimeoutMs = 1000;
  std::vector<std::unique_ptr<TestHttpServer>> servers;
  std::vector<std::string> references;
  for (int i = 0; i < 10; ++i) {
    servers.push_back(std::make_unique<TestHttpServer>());
    ASSERT_TRUE(servers.back()->ok());
    TestHttpServer::Response hang;
    hang.hang = true;
    servers.back()->Set("/logo.png", hang);
    references.push_back(servers.back()->Url("/logo.png"));
  }
  kestloader::LoaderOptions options;
  options.worker_count = 16;  // as the command's
  options.connect_timeout_ms = kTimeoutMs;
  options.total_timeout_ms = kTimeoutMs;
  kestk::Host host(options);
  kestk::World& world = *host.world();
  kestloader::Loader& loader = *host.loader();
  const auto start = std::chrono::steady_clock::now();
  const std::map<std::string, std::string> failures =
      wmtool::LoadImagesTogether(world, loader, references, 30000);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kTimeoutMs + 1000));
  ASSERT_EQ(10u, failures.size());
  for (const auto& [reference, reason] : failures) {
    EXPECT_NE(std::string::npos, reason.find("timed out")) << reason;
  }
  // With a deadline before the timeout, what has not ended is said so.
  const std::map<std::string, std::string> late =
      wmtool::LoadImagesTogether(world, loader, references, 200);
  ASSERT_EQ(10u, late.size());
  EXPECT_EQ("loading it did not end in time", late.begin()->second);
}

}  // namespace
