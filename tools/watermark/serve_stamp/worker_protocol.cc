/*
 * Encodes and decodes the netstring messages that pass between the stamping service and its
 * workers over a stream socket. WriteWorkerMessage wraps each name and value in a netstring, then
 * wraps the joined payload in one more. ReadWorkerMessage reads the outer length one byte at a
 * time, then exactly the payload and its ',', and splits the payload back into pairs with
 * TakeNetstring. Each read first waits in WaitReadable, so one deadline bounds the whole message,
 * and the reader never takes bytes past the end of the current message.
 */
#include "tools/watermark/serve_stamp/worker_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wmtool {
namespace {

// Example: "abc" becomes "3:abc,", and an empty string becomes "0:,".
void AppendNetstring(const std::string& bytes, std::string* out) {
  *out += std::to_string(bytes.size());
  *out += ':';
  *out += bytes;
  *out += ',';
}

// Reads the netstring at `*at` of `bytes` into `value`. False when there
// is none there.
bool TakeNetstring(const std::string& bytes, size_t* at, std::string* value) {
  size_t length = 0;
  size_t i = *at;
  const size_t digits_from = i;
  // At most 8 digits are taken, so `length` stays below 10^8 and cannot overflow; a ninth digit
  // leaves `i` on a digit rather than ':', and the check below fails.
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' &&
         i - digits_from < 8) {
    length = length * 10 + static_cast<size_t>(bytes[i] - '0');
    ++i;
  }
  if (i == digits_from || i >= bytes.size() || bytes[i] != ':') return false;
  ++i;
  // The first test keeps `length + i` from wrapping, and the second keeps the ',' at i + length
  // inside `bytes`. Example: "3:abc," read from 0 gives "abc" and leaves *at at 6, just past the
  // ','.
  if (length > bytes.size() - i || length + i >= bytes.size() ||
      bytes[i + length] != ',') {
    return false;
  }
  value->assign(bytes, i, length);
  *at = i + length + 1;
  return true;
}

// Waits until `fd` can be read or `deadline` passes. False on timeout.
bool WaitReadable(
    int fd, std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Each poll waits at most 60 s so the value fits an int; the loop then recomputes what is
      // left before the deadline.
      timeout_ms = static_cast<int>(std::min<long long>(left.count(), 60000));
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready > 0) return true;
    // EINTR polls again; any other error counts as readable so that the following read reports it.
    if (ready < 0 && errno != EINTR) return true;  // the read will tell
  }
}

}  // namespace

// Only the first field with this name counts; later duplicates are ignored.
std::optional<std::string> FieldOf(const WorkerFields& fields,
                                   const std::string& name) {
  for (const auto& field : fields) {
    if (field.first == name) return field.second;
  }
  return std::nullopt;
}

bool WriteWorkerMessage(int fd, const WorkerFields& fields) {
  std::string payload;
  for (const auto& field : fields) {
    AppendNetstring(field.first, &payload);
    AppendNetstring(field.second, &payload);
  }
  // Example: the fields {("a", "xy")} give the payload "1:a,2:xy," and the message "9:1:a,2:xy,,".
  std::string message;
  AppendNetstring(payload, &message);
  const char* data = message.data();
  size_t left = message.size();
  while (left > 0) {
    // MSG_NOSIGNAL makes a closed peer fail with EPIPE instead of raising SIGPIPE, which would end
    // the process.
    const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

WorkerRead ReadWorkerMessage(
    int fd, WorkerFields* fields,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  fields->clear();
  // The length, then the bytes and the closing ','.
  std::string buffer;
  size_t length = 0;
  bool have_length = false;
  char chunk[8192];
  for (;;) {
    if (!WaitReadable(fd, deadline)) return WorkerRead::kTimedOut;
    size_t want = sizeof chunk;
    if (!have_length) {
      want = 1;  // byte by byte up to ':', so that nothing of the next is read
    } else {
      // Once the length is known, each read asks for at most the rest of the payload plus its ','.
      // Bytes of a following message therefore stay in the socket.
      want = std::min(want, length + 1 - buffer.size());
    }
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // kEnd only when not one byte of this message had arrived; a close after any digit is
      // kBroken.
      return buffer.empty() && !have_length ? WorkerRead::kEnd
                                            : WorkerRead::kBroken;
    }
    if (!have_length) {
      const char c = chunk[0];
      if (c == ':') {
        if (buffer.empty()) return WorkerRead::kBroken;
        // stoul cannot overflow here because the buffer holds one to eight digits.
        length = std::stoul(buffer);
        if (length > kMaxWorkerMessageBytes) return WorkerRead::kBroken;
        have_length = true;
        buffer.clear();
      } else if (c >= '0' && c <= '9' && buffer.size() < 8) {
        buffer += c;
      } else {
        return WorkerRead::kBroken;
      }
      continue;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    if (buffer.size() < length + 1) continue;
    // The byte that follows exactly `length` payload bytes must be the closing ','.
    if (buffer.back() != ',') return WorkerRead::kBroken;
    buffer.pop_back();
    size_t at = 0;
    WorkerFields read;
    // An empty payload ("0:,") gives a message with no fields.
    while (at < buffer.size()) {
      std::string name;
      std::string value;
      if (!TakeNetstring(buffer, &at, &name) ||
          !TakeNetstring(buffer, &at, &value)) {
        return WorkerRead::kBroken;
      }
      read.emplace_back(std::move(name), std::move(value));
    }
    *fields = std::move(read);
    return WorkerRead::kMessage;
  }
}

}  // namespace wmtool
