#ifndef TESTS_TOOLS_COMMAND_RUNNER_H_
#define TESTS_TOOLS_COMMAND_RUNNER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tooltest {

// What a run of the built `watermark` command gave.
struct CommandResult {
  // The exit status; 128 + the signal number when a signal ended it; -1
  // when it could not be started or was killed for taking too long.
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  // The most memory the command held at once (its peak resident size).
  uint64_t peak_bytes = 0;
  // RunCommandUntil sent its signal.
  bool interrupted = false;
};

// Runs the built command with `args` in the folder `dir`, with TMPDIR set
// to `dir`, standard input empty, and no settings of the leak checker in
// its environment. A run that takes longer than a minute is killed.
CommandResult RunCommand(const std::vector<std::string>& args,
                         const std::string& dir);

// The same with standard input read from the file `input_path`.
CommandResult RunCommandWithInput(const std::vector<std::string>& args,
                                  const std::string& dir,
                                  const std::string& input_path);

// The same, and sends `signal_number` to the command as soon as `ready()`
// says so (it is asked every few milliseconds while the command runs).
CommandResult RunCommandUntil(const std::vector<std::string>& args,
                              const std::string& dir,
                              const std::function<bool()>& ready,
                              int signal_number);

// A new empty folder, removed with everything in it by the destructor.
using TempDir = testsupport::TempDir;

// The folder of this test's sources (fixtures in data/, expected outputs
// in expected/).
std::string TestDir();
std::string DataDir();

// The whole content of `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// The expected output `name` from expected/, with "@DATA@" replaced by
// the fixtures' folder.
std::string Expected(const std::string& name);

// `json` with the numbers of every "extent" replaced by W and H: text
// extents come from the installed fonts, so saved outputs leave them out.
std::string MaskExtents(const std::string& json);

// Members of the JSON that `watermark models` prints, found by their key
// (the printer writes `"key": value`), in order of appearance:
// the string values (still escaped),
std::vector<std::string> JsonStrings(const std::string& json,
                                     const std::string& key);
// the number and literal values,
std::vector<std::string> JsonScalars(const std::string& json,
                                     const std::string& key);
// and the contents of one-line arrays, between the brackets.
std::vector<std::string> JsonArrays(const std::string& json,
                                    const std::string& key);

}  // namespace tooltest

#endif  // TESTS_TOOLS_COMMAND_RUNNER_H_
