#ifndef TOOLS_WATERMARK_SERVE_STAMP_WORKER_PROTOCOL_H_
#define TOOLS_WATERMARK_SERVE_STAMP_WORKER_PROTOCOL_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wmtool {

// What the stamping service and its workers say to each other over a
// stream socket: one message a job, one a reply, each a list of named
// fields. A message is a netstring ("LENGTH:BYTES,") whose bytes are the
// fields' names and values, each a netstring too, in turn; any byte may
// appear in a value.
using WorkerFields = std::vector<std::pair<std::string, std::string>>;

// The most bytes of one message; a longer one is malformed.
inline constexpr size_t kMaxWorkerMessageBytes = 1 << 20;

// The first value of `name` in `fields`; nothing when absent.
std::optional<std::string> FieldOf(const WorkerFields& fields,
                                   const std::string& name);

// Writes `fields` as one message to `fd`, whole (retrying short writes).
// Returns false when the socket fails (the peer has gone: EPIPE).
[[nodiscard]] bool WriteWorkerMessage(int fd, const WorkerFields& fields);

// How reading a message ended.
enum class WorkerRead {
  kMessage,   // one message, read whole
  kEnd,       // the peer closed before a message began
  kBroken,    // the peer closed within a message, or sent a malformed one
  kTimedOut,  // the deadline passed first
};

// Reads one message from `fd` into `fields`, waiting until `deadline` when
// one is given, else as long as it takes. `fields` is left empty unless
// the result is kMessage.
WorkerRead ReadWorkerMessage(
    int fd, WorkerFields* fields,
    std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SERVE_STAMP_WORKER_PROTOCOL_H_
