#ifndef TOOLS_WATERMARK_SESSION_OUTPUT_H_
#define TOOLS_WATERMARK_SESSION_OUTPUT_H_

#include <string>

namespace wmtool {

// The output name that stands for standard output ("-o -").
inline constexpr char kStandardStream[] = "-";

// True when `path` names standard output.
inline bool IsStandardStream(const std::string& path) {
  return path == kStandardStream;
}

// The one-line reason to refuse `path` as an output file when it names an
// existing folder ("PATH: is a folder; -o names the output file"), else "".
std::string FolderOutputReason(const std::string& path);

// Writes `bytes` to `path` whole or not at all (kcore::FileSystem::
// WriteFileAtomically), or to standard output when `path` is "-". Returns
// false with a one-line reason naming the path in `error` when it cannot
// (FolderOutputReason's for a folder).
[[nodiscard]] bool WriteOutput(const std::string& path,
                               const std::string& bytes, std::string* error);

// Checks, before any work, that `path` can be written as an output: it is
// not a folder, and its folder exists and takes new files (a device or a
// pipe must take writes). Standard output ("-") always can. Returns false
// with a one-line reason naming `path` in `error` otherwise.
bool CheckOutputPath(const std::string& path, std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_OUTPUT_H_
