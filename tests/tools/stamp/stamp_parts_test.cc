// The parts of watermark stamp tested without the command: the plan of
// inputs and outputs and the worker pool.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "kestimg/image.h"
#include "test_pdf.h"
#include "tools/watermark/cli/command_line.h"
#include "tools/watermark/cli/options.h"
#include "tools/watermark/stamp/job_runner.h"
#include "tools/watermark/stamp/stamp_plan.h"

namespace {

using tooltest::TempDir;
using tooltest::WriteFile;

// Tests the pieces behind the stamp and unstamp commands without running the program.
// ParseCommandLine fills Options from an argument list; DefaultStampOutput and SniffInputKind
// serve PlanStampJobs, which checks every input and output against the others and the file system
// before returning a StampPlan with one job per input. RunJobs then hands job indices to worker
// processes or runs them in the calling process, and reports each job's status to a done callback.
// The RunJobs tests learn what ran, and where, only from files the jobs write and from the
// statuses passed back.
const char kPdfBytes[] = "%PDF-1.4\n%%EOF\n";

TEST(StampOptions, ParsedForStampAndRenderOnly) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // a part of the reason; null when parsed
  };
  // Bounds read off the cases: --quality accepts 1 and rejects 0 and 101, --jobs accepts 3 and
  // rejects 0 and 257, and an empty --out-dir or --pages value is refused rather than taken as the
  // current folder or no pages.
  const Case kCases[] = {
      {{"stamp", "d.ini", "a.pdf", "b.png", "--jobs", "3", "--quality", "1"},
       nullptr},
      {{"stamp", "-", "a.pdf", "-o", "-"}, nullptr},
      {{"stamp", "d.ini", "a.pdf", "--in-place", "--dpi", "300", "--pref",
        "show_when_printing=true"},
       nullptr},
      {{"stamp"}, "stamp needs a DEFINITION"},
      {{"stamp", "d.ini"}, "stamp needs an INPUT"},
      {{"stamp", "d.ini", "a.pdf", "--quality", "0"}, "not a JPEG quality"},
      {{"stamp", "d.ini", "a.pdf", "--quality", "101"}, "not a JPEG quality"},
      {{"stamp", "d.ini", "a.pdf", "--jobs", "0"}, "not a number of jobs"},
      {{"stamp", "d.ini", "a.pdf", "--jobs", "257"}, "not a number of jobs"},
      {{"stamp", "d.ini", "a.pdf", "--scene", "image"},
       "stamp does not take --scene"},
      {{"stamp", "d.ini", "a.pdf", "--size", "10x10"},
       "stamp does not take --size"},
      {{"stamp", "d.ini", "a.pdf", "--file", "x"},
       "stamp does not take --file"},
      {{"stamp", "d.ini", "a.pdf", "--out-dir", ""}, "no folder named"},
      {{"stamp", "d.ini", "a.pdf", "--pages", "1,3-z", "--add",
        "--keep-signatures", "--password", "pw"},
       nullptr},
      {{"stamp", "d.ini", "a.pdf", "--pages", ""}, "no pages named"},
      {{"stamp", "d.ini", "a.pdf", "--keep-signatures", "--break-signatures"},
       "only one of --keep-signatures and --break-signatures"},
      {{"stamp", "d.ini", "a.pdf", "--password", "a", "--password-file", "f"},
       "only one of --password and --password-file"},
      {{"unstamp", "a.pdf", "b.pdf", "--out-dir", "o", "--break-signatures",
        "--password-file", "f", "--jobs", "2"},
       nullptr},
      {{"unstamp"}, "unstamp needs an INPUT"},
      {{"unstamp", "a.pdf", "--add"}, "unstamp does not take --add"},
      {{"unstamp", "a.pdf", "--keep-signatures"},
       "unstamp does not take --keep-signatures"},
      {{"render", "--transparent", "--format", "svg", "-o", "-"}, nullptr},
      {{"render", "--format", "gif"}, "not an output format"},
      {{"models", "--transparent"}, "models does not take --transparent"},
      {{"render", "x.ini", "a.pdf"}, "more than one definition"},
  };
  // The joined arguments go into SCOPED_TRACE, so a failing case names its own command line.
  for (const Case& c : kCases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    wmtool::Options options;
    std::string error;
    const bool ok = wmtool::ParseCommandLine(c.args, &options, &error);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      // Only a substring of the message must match, so wording may be added around the reason
      // without breaking the table.
      EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
  }
  wmtool::Options options;
  std::string error;
  // "--" ends option parsing, so "-b.pdf" after it is kept as an input rather than read as a flag;
  // the first argument after the command is the definition.
  ASSERT_TRUE(wmtool::ParseCommandLine(
      {"stamp", "d.ini", "a.pdf", "--", "-b.pdf"}, &options, &error));
  EXPECT_EQ("d.ini", options.definition);
  EXPECT_EQ((std::vector<std::string>{"a.pdf", "-b.pdf"}),
            options.stamp.inputs);
  // unstamp takes no definition: every argument is an input.
  options = wmtool::Options();
  ASSERT_TRUE(wmtool::ParseCommandLine({"unstamp", "a.pdf", "b.pdf"}, &options,
                                       &error));
  EXPECT_EQ("", options.definition);
  EXPECT_EQ((std::vector<std::string>{"a.pdf", "b.pdf"}), options.stamp.inputs);
}

TEST(StampPlan, DefaultOutputsSitBesideTheirInputs) {
  struct Case {
    const char* input;
    const char* want;
  };
  // The suffix goes before the last extension of the final path component only: a dot in a folder
  // name ("dir.v2") is ignored, "x.tar.png" splits at ".png", the extension keeps its case, and a
  // leading dot (".hidden") counts as no extension.
  const Case kCases[] = {
      {"doc.pdf", "doc-stamped.pdf"},
      {"a/b/photo.JPG", "a/b/photo-stamped.JPG"},
      {"/abs/x.tar.png", "/abs/x.tar-stamped.png"},
      {"noext", "noext-stamped"},
      {"dir.v2/noext", "dir.v2/noext-stamped"},
      {".hidden", ".hidden-stamped"},
      {"/top.pdf", "/top-stamped.pdf"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.want, wmtool::DefaultStampOutput(c.input, "-stamped"));
  }
}

TEST(StampPlan, KindsAreToldByContentNotName) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    bool ok;
    wmtool::InputKind kind;
  };
  // The reader looks only at the first kilobyte: a header after 500 spaces is found, one after
  // 1100 is not. An empty file and a header cut to "%PD" both fail, and a PNG signature in a file
  // named ".pdf" is still read as PNG.
  const Case kCases[] = {
      {"a.bin", kPdfBytes, true, wmtool::InputKind::kPdf},
      // Readers find the header within the first kilobyte.
      {"b.pdf", std::string(500, ' ') + kPdfBytes, true,
       wmtool::InputKind::kPdf},
      {"c.pdf", std::string(1100, ' ') + kPdfBytes, false,
       wmtool::InputKind::kPdf},
      {"d.pdf", std::string("\x89PNG\r\n\x1a\n", 8) + "rest", true,
       wmtool::InputKind::kPng},
      {"e", "\xFF\xD8\xFF\xE0", true, wmtool::InputKind::kJpeg},
      {"f.png", "", false, wmtool::InputKind::kPdf},
      {"g.pdf", "%PD", false, wmtool::InputKind::kPdf},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name;
    WriteFile(path, c.content);
    // Set beforehand so the variable has a value even in the cases where sniffing fails and may
    // leave it untouched.
    wmtool::InputKind kind = wmtool::InputKind::kPdf;
    std::string error;
    EXPECT_EQ(c.ok, wmtool::SniffInputKind(path, &kind, &error)) << error;
    if (c.ok) {
      EXPECT_EQ(c.kind, kind);
    } else {
      EXPECT_EQ("is not a PDF, PNG or JPEG file", error);
    }
  }
  std::string error;
  wmtool::InputKind kind;
  // A folder fails with its own message, distinct from the one for unrecognised content.
  EXPECT_FALSE(wmtool::SniffInputKind(dir.path(), &kind, &error));
  EXPECT_EQ("is a folder, not a file", error);
}

TEST(StampPlan, RefusesOutputsThatClashOrReplaceInputs) {
  TempDir dir;
  const std::string d = dir.path();
  ::mkdir((d + "/a").c_str(), 0755);
  ::mkdir((d + "/b").c_str(), 0755);
  ::mkdir((d + "/out").c_str(), 0755);
  for (const char* name :
       {"/a/doc.pdf", "/b/doc.pdf", "/a/doc-stamped.pdf", "/a/pic.png"}) {
    WriteFile(d + name, kPdfBytes);
  }
  // Written again with a PNG signature so that pic.png is sniffed as PNG; the "-o of another
  // format" case depends on that.
  WriteFile(d + "/a/pic.png", std::string("\x89PNG\r\n\x1a\n", 8));
  ::symlink((d + "/a/doc.pdf").c_str(), (d + "/link.pdf").c_str());

  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::string output;
    std::string out_dir;
    bool in_place;
    const char* error;  // a part of the reason; null when the plan is made
  };
  // The link to a/doc.pdf checks that inputs and outputs are compared after links are resolved: as
  // the -o target it would replace the input, and as a second input it is the same file given
  // twice. With --in-place, two inputs of the same name are allowed because each one replaces only
  // itself.
  const Case kCases[] = {
      {"one input, -o",
       {d + "/a/doc.pdf"},
       d + "/out/x.pdf",
       "",
       false,
       nullptr},
      {"two inputs, -o",
       {d + "/a/doc.pdf", d + "/a/pic.png"},
       d + "/x.pdf",
       "",
       false,
       "-o names the output of one input"},
      {"-o and --out-dir",
       {d + "/a/doc.pdf"},
       d + "/x.pdf",
       d,
       false,
       "only one of"},
      {"-o of another format",
       {d + "/a/pic.png"},
       d + "/x.jpg",
       "",
       false,
       "the output of a PNG input is a PNG file"},
      {"-o onto the input",
       {d + "/a/doc.pdf"},
       d + "/a/doc.pdf",
       "",
       false,
       "would replace the input"},
      {"-o onto the input through a link",
       {d + "/a/doc.pdf"},
       d + "/link.pdf",
       "",
       false,
       "would replace the input"},
      {"the default output is another input",
       {d + "/a/doc.pdf", d + "/a/doc-stamped.pdf"},
       "",
       "",
       false,
       "would replace the input"},
      {"--out-dir of the inputs' folder",
       {d + "/a/doc.pdf"},
       "",
       d + "/a",
       false,
       "would replace the input"},
      {"--out-dir, two inputs of one name",
       {d + "/a/doc.pdf", d + "/b/doc.pdf"},
       "",
       d + "/out",
       false,
       "would be written there"},
      {"--out-dir that is a file",
       {d + "/a/doc.pdf"},
       "",
       d + "/a/doc.pdf",
       false,
       "is a file, not a folder"},
      {"-o a folder",
       {d + "/a/doc.pdf"},
       d + "/out",
       "",
       false,
       "is a folder; -o names the output file, or give --out-dir"},
      {"--out-dir below a file",
       {d + "/a/doc.pdf"},
       "",
       d + "/a/doc.pdf/out",
       false,
       "is a file, not a folder"},
      {"one input twice",
       {d + "/a/doc.pdf", d + "/link.pdf"},
       "",
       d + "/out",
       false,
       "given twice"},
      {"-o that is a folder",
       {d + "/a/doc.pdf"},
       d + "/out",
       "",
       false,
       "/out: is a folder; -o names the output file"},
      {"-o in a folder that is missing",
       {d + "/a/doc.pdf"},
       d + "/none/x.pdf",
       "",
       false,
       "its folder"},
      {"-o under a file",
       {d + "/a/doc.pdf"},
       d + "/a/doc.pdf/x.pdf",
       "",
       false,
       "cannot write the file"},
      {"in place", {d + "/a/doc.pdf", d + "/b/doc.pdf"}, "", "", true, nullptr},
      {"a missing input", {d + "/missing.pdf"}, "", "", false, "No such file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    wmtool::Options options;
    options.command = wmtool::Command::kStamp;
    options.output = c.output;
    options.stamp.inputs = c.inputs;
    options.stamp.out_dir = c.out_dir;
    options.stamp.in_place = c.in_place;
    wmtool::StampPlan plan;
    wmtool::Failure failure;
    // "-stamped" is the suffix DefaultStampOutput inserts for inputs that have neither -o nor
    // --out-dir.
    const bool ok = wmtool::PlanStampJobs(options, "-stamped", &plan, &failure);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << failure.message;
      // A plan that is made holds one job for each input, in the input list's count.
      EXPECT_EQ(c.inputs.size(), plan.jobs.size());
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(std::string::npos, failure.message.find(c.error))
          << failure.message;
    }
  }
}

// A missing --out-dir is made, with the folders above it; a plan that
// fails after making them removes them again.
TEST(StampPlan, MakesAMissingOutDirAndRemovesItWhenThePlanFails) {
  TempDir dir;
  const std::string d = dir.path();
  WriteFile(d + "/doc.pdf", kPdfBytes);
  struct stat st;
  // The second pass adds an input that does not exist, so the plan fails after the doc.pdf input
  // has already been accepted.
  for (const bool plan_fails : {false, true}) {
    SCOPED_TRACE(plan_fails ? "the plan fails" : "the plan is made");
    wmtool::Options options;
    options.command = wmtool::Command::kStamp;
    options.stamp.inputs = {d + "/doc.pdf"};
    if (plan_fails) options.stamp.inputs.push_back(d + "/missing.pdf");
    options.stamp.out_dir = d + "/new/out";
    wmtool::StampPlan plan;
    wmtool::Failure failure;
    EXPECT_EQ(!plan_fails,
              wmtool::PlanStampJobs(options, "-stamped", &plan, &failure))
        << failure.message;
    const std::vector<wmtool::StampJob>& jobs = plan.jobs;
    EXPECT_EQ(!plan_fails, ::stat((d + "/new/out").c_str(), &st) == 0 &&
                               S_ISDIR(st.st_mode));
    if (plan_fails) {
      // The whole chain is gone, not just the last folder: "new" was made for the plan, so it has
      // to be removed along with "new/out".
      EXPECT_NE(0, ::stat((d + "/new").c_str(), &st));
    } else {
      ASSERT_EQ(1u, jobs.size());
      // With --out-dir the output keeps the input's own name, without the suffix. The two rmdir
      // calls that follow clear the folders, so the failing pass starts with none; a folder left
      // from this pass would not be made by the next plan and so would not be removed.
      EXPECT_EQ(d + "/new/out/doc.pdf", jobs[0].output);
      ::rmdir((d + "/new/out").c_str());
      ::rmdir((d + "/new").c_str());
    }
  }
}

TEST(JobRunner, EveryJobRunsOnceInWorkersOrHere) {
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    constexpr size_t kCount = 7;
    // Set to -1 so that a job whose status is never reported stands out from a real 0.
    std::vector<int> statuses(kCount, -1);
    std::set<pid_t> pids_seen;
    TempDir dir;
    wmtool::JobLimits limits;
    limits.workers = workers;
    wmtool::RunJobs(
        kCount, limits,
        [&](size_t i) {
          // Each job leaves a file named after it and its process.
          WriteFile(dir.path() + "/" + std::to_string(i) + "-" +
                        std::to_string(::getpid()),
                    "");
          // Job 4 returns 2 to show that a job's return value is what reaches the done callback.
          return i == 4 ? 2 : 0;
        },
        [&](size_t i, int status) { statuses[i] = status; },
        /*progress=*/false);
    // The statuses are read in this process, so the done callback runs here even when the jobs ran
    // in workers.
    for (size_t i = 0; i < kCount; ++i) {
      EXPECT_EQ(i == 4 ? 2 : 0, statuses[i]) << i;
    }
    std::set<std::string> jobs;
    std::set<std::string> processes;
    for (const std::string& name : dir.List()) {
      jobs.insert(name.substr(0, name.find('-')));
      processes.insert(name.substr(name.find('-') + 1));
    }
    // Seven distinct indices among seven files means each job ran once and only once.
    EXPECT_EQ(kCount, jobs.size());
    EXPECT_EQ(kCount, dir.List().size());
    // With one worker every job runs in the test's own process; with three, none does, and no more
    // than three processes are seen.
    if (workers == 1) {
      EXPECT_EQ(std::set<std::string>{std::to_string(::getpid())}, processes);
    } else {
      EXPECT_EQ(0u, processes.count(std::to_string(::getpid())));
      EXPECT_LE(processes.size(), workers);
    }
  }
}

TEST(JobRunner, AWorkerThatDiesFailsItsJobOnly) {
  constexpr size_t kCount = 4;
  std::vector<int> statuses(kCount, -1);
  wmtool::JobLimits limits;
  limits.workers = 2;
  wmtool::RunJobs(
      kCount, limits,
      [](size_t i) {
        // _exit ends the worker at once, without the usual cleanup at exit, as a crash would.
        if (i == 1) ::_exit(3);  // as a crash would end it
        return 0;
      },
      [&](size_t i, int status) { statuses[i] = status; },
      /*progress=*/false);
  // The dead worker's job is reported as 1, not as its exit code 3, and the other three jobs still
  // report 0.
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0}), statuses);
}

// Jobs that do not fit in the memory beside each other run one at a time,
// and those that fit run side by side, on as many workers as allowed.
TEST(JobRunner, JobsRunSideBySideOnlyAsTheMemoryAllows) {
  struct Case {
    const char* what;
    uint64_t memory;
    uint64_t estimate;
    bool side_by_side;
  };
  // Memory of 1 byte must force one job at a time even when the estimate is 0; with 3 GiB, two
  // estimates of 2 GiB come to 4 GiB, which does not fit, so jobs also run alone; unlimited memory
  // lets them overlap.
  const Case kCases[] = {
      {"each job alone over the memory", 1, 0, false},
      {"two jobs' estimates over it", uint64_t{3} << 30, uint64_t{2} << 30,
       false},
      {"memory to spare", UINT64_MAX, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string busy = dir.path() + "/busy";
    wmtool::JobLimits limits;
    limits.workers = 3;
    limits.memory = c.memory;
    limits.estimate = [&](size_t) { return c.estimate; };
    int overlaps = 0;
    constexpr size_t kCount = 6;
    wmtool::RunJobs(
        kCount, limits,
        [&](size_t) {
          // A job finds another running when the marker exists; it waits
          // long enough for a second one to start beside it if it may.
          const int fd =
              ::open(busy.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
          // O_EXCL makes the create fail when the marker already exists, which means another job
          // is running at the same moment; that job reports 9.
          if (fd < 0) return 9;
          ::usleep(300 * 1000);
          ::close(fd);
          ::unlink(busy.c_str());
          return 0;
        },
        [&](size_t, int status) { overlaps += status == 9; },
        /*progress=*/false);
    // One overlap is enough to show that jobs ran side by side; none at all is required when they
    // must run alone.
    EXPECT_EQ(c.side_by_side, overlaps > 0);
  }
}

}  // namespace
