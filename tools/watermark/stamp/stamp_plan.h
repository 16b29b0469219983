#ifndef TOOLS_WATERMARK_STAMP_STAMP_PLAN_H_
#define TOOLS_WATERMARK_STAMP_STAMP_PLAN_H_

#include <memory>
#include <string>
#include <vector>

#include "tools/watermark/cli/options.h"
#include "tools/watermark/session/status.h"

namespace wmtool {

// The kinds of file that stamp takes, told by their first bytes.
enum class InputKind { kPdf, kPng, kJpeg };

// One input of stamp and where its result goes.
struct StampJob {
  std::string input;   // as given ("-" for standard input)
  std::string shown;   // for messages: the input, or "standard input"
  std::string path;    // the file read: the input, or its copy
  std::string output;  // a path, or "-" for standard output
  InputKind kind = InputKind::kPdf;
};

// What stamp and unstamp are asked to do with their inputs.
struct StampPlan {
  std::vector<StampJob> jobs;  // in the order of the inputs
  // The copy of standard input, when an input is "-": removed when the
  // plan's last copy goes.
  std::shared_ptr<const std::string> standard_input_copy;
};

// Tells the kind of the file at `path` from its first bytes: "%PDF-" within
// the first kilobyte (as PDF readers look for it), or the signature of PNG
// or JPEG. Returns false with a one-line reason (without the path) in
// `error` for a file that cannot be read, is not a regular file, or is of
// none of these kinds.
[[nodiscard]] bool SniffInputKind(const std::string& path, InputKind* kind,
                                  std::string* error);

// The output beside `input` when none is named: "NAME" + `suffix` +
// ".EXT" for "NAME.EXT" ("NAME" + `suffix` without an extension).
std::string DefaultStampOutput(const std::string& input,
                               const std::string& suffix);

// Plans the jobs of `options` (its inputs, -o, --out-dir, --in-place), in
// the order of the inputs, with the outputs beside the inputs named with
// `suffix` by default. An input "-" is read from standard input (at most
// the loader's max_download_bytes) into a temporary file, and its output is
// standard output unless -o names one. Nothing else is written but
// --out-dir, which is created when missing, with the folders above it (and
// removed again when the plan fails). Returns false with a one-line reason
// in `failure` (kExitUsage) when more than one of the three outputs is
// asked for, -o names one output for several inputs, a folder, or an ending
// that is not the input's format, --out-dir names a file or cannot be
// created, an output's folder is missing or cannot be written in, an input
// cannot be read or is of no known kind, an input is given twice, two
// inputs would write one output, or an output would replace an input
// without --in-place.
[[nodiscard]] bool PlanStampJobs(const Options& options,
                                 const std::string& suffix, StampPlan* plan,
                                 Failure* failure);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_STAMP_STAMP_PLAN_H_
