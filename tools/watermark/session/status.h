#ifndef TOOLS_WATERMARK_SESSION_STATUS_H_
#define TOOLS_WATERMARK_SESSION_STATUS_H_

#include <string>

namespace wmtool {

// Exit statuses of `watermark`.
inline constexpr int kExitOk = 0;
// The command itself could not work: its plug-in or platform failed in a
// way that no input explains (a broken installation).
inline constexpr int kExitInternal = 1;
// A problem the person running the command can fix: a bad command line, a
// missing or unreadable file, a URL that fails, an output that cannot be
// written.
inline constexpr int kExitUsage = 2;
// lint: the definition has findings.
inline constexpr int kExitLintFindings = 1;

// Why a command failed: one line for people and the exit status.
struct Failure {
  int status = kExitUsage;
  std::string message;
};

// Writes "watermark: MESSAGE" as one line to standard error (line breaks
// inside `message` become blanks, and the user information of a URL, as in
// "http://alice:s3cret@host/", is left out) and returns `status`.
int Report(const Failure& failure);
int Report(int status, const std::string& message);

// Writes "watermark: warning: MESSAGE" as one line to standard error, as
// Report writes its message.
void Warn(const std::string& message);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_STATUS_H_
