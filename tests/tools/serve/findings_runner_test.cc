// The findings runner with a stand-in program: a shell script that answers
// as lint and check do.

#include "tools/watermark/serve/findings_runner.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/temp_dir.h"

namespace {

using wmtool::FindingsJob;
using wmtool::FindingsRunner;
using wmtool::PreviewFinding;

struct Done {
  uint64_t generation = 0;
  std::vector<PreviewFinding> findings;
  std::string failure;
};

class Results {
 public:
  void Add(Done done) {
    std::lock_guard<std::mutex> lock(mu_);
    results_.push_back(std::move(done));
    cv_.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20),
                        [&] { return results_.size() >= count; });
  }
  std::vector<Done> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    return results_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Done> results_;
};

// A program that prints, for lint, one finding per line of its standard
// input that starts with "bad", and for check one finding naming its
// arguments and the folder it runs in; a definition holding "slow" makes
// it sleep first.
std::string WriteProgram(const testsupport::TempDir& dir) {
  const std::string path = dir.WriteFile(
      "program.sh",
      "#!/bin/sh\n"
      "input=$(cat)\n"
      "case \"$input\" in *slow*) sleep 30;; esac\n"
      "if [ \"$1\" = lint ]; then\n"
      "  n=0; status=0\n"
      "  printf '%s\\n' \"$input\" | while IFS= read -r line; do\n"
      "    n=$((n+1))\n"
      "    case \"$line\" in bad*) echo \"-:$n: warning: $line\";; esac\n"
      "  done\n"
      "  exit 1\n"
      "fi\n"
      "shift 2\n"
      "echo \"-:1: warning: check $* in $(basename \"$(pwd)\")\"\n"
      "echo 'something else'\n"
      "echo '-: … and 3 more findings'\n"
      "exit 1\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// A runner of WriteProgram's program that hands its results to `results`.
FindingsRunner Runner(const testsupport::TempDir& dir,
                      std::chrono::milliseconds limit, Results* results) {
  return FindingsRunner(WriteProgram(dir), limit,
                        [results](uint64_t g, std::vector<PreviewFinding> f,
                                  std::string failure) {
                          results->Add({g, std::move(f), std::move(failure)});
                        });
}

TEST(FindingsRunner, RunsLintThenCheckInTheDefinitionsFolder) {
  testsupport::TempDir dir;
  Results results;
  FindingsRunner runner = Runner(dir, std::chrono::seconds(20), &results);
  const std::string snapshot = dir.WriteFile("snap.ini", "ok\nbad one\n");
  runner.Submit({7, snapshot, dir.path(), {"--user", "ada"}},
                std::chrono::milliseconds(0));
  ASSERT_TRUE(results.WaitFor(1));
  const Done done = results.Take().at(0);
  EXPECT_EQ(7u, done.generation);
  EXPECT_EQ("", done.failure);
  const std::string folder = dir.path().substr(dir.path().rfind('/') + 1);
  struct Want {
    const char* source;
    int64_t line;
    std::string message;
  };
  const Want want[] = {
      {"lint", 2, "bad one"},
      {"check", 1, "check --user ada in " + folder},
      {"check", 0, "… and 3 more findings"},
  };
  ASSERT_EQ(std::size(want), done.findings.size());
  for (size_t i = 0; i < done.findings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].source, done.findings[i].source);
    EXPECT_EQ(want[i].line, done.findings[i].line);
    EXPECT_EQ(want[i].message, done.findings[i].message);
  }
}

TEST(FindingsRunner, ANewerJobEndsTheOneRunning) {
  testsupport::TempDir dir;
  Results results;
  FindingsRunner runner = Runner(dir, std::chrono::seconds(60), &results);
  runner.Submit({1, dir.WriteFile("slow.ini", "slow\n"), dir.path(), {}},
                std::chrono::milliseconds(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  runner.Submit({2, dir.WriteFile("fast.ini", "bad\n"), dir.path(), {}},
                std::chrono::milliseconds(0));
  // The slow run would take 30 s; the newer one is reported well before
  // the wait's 20 s, and the slow one never.
  ASSERT_TRUE(results.WaitFor(1));
  const std::vector<Done> done = results.Take();
  ASSERT_EQ(1u, done.size());
  EXPECT_EQ(2u, done[0].generation);
}

TEST(FindingsRunner, ARunOverItsTimeIsEndedAndSaidSo) {
  testsupport::TempDir dir;
  Results results;
  FindingsRunner runner = Runner(dir, std::chrono::milliseconds(500), &results);
  runner.Submit({3, dir.WriteFile("slow.ini", "slow\n"), dir.path(), {}},
                std::chrono::milliseconds(0));
  ASSERT_TRUE(results.WaitFor(1));
  EXPECT_NE(std::string::npos,
            results.Take().at(0).failure.find("did not end within its limits"));
}

}  // namespace
