// The http module: the loader's http(s) transfers on libcurl. Built as a
// library of its own that libkestk loads on its first http(s) fetch, so that
// libcurl and the libraries it needs are loaded only by processes that
// fetch over the network.

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "http_session.h"

namespace kestloader {
namespace {

// How long a wait on the network lasts before the sink is asked again
// whether to stop, in milliseconds.
constexpr int kPollMs = 100;

// Deleter for CurlEasy, so the easy handle is cleaned up on every return path of Transfer.
struct CurlEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// Deleter for CurlMulti: the multi handle is cleaned up when the session that owns it is
// destroyed.
struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

// An easy handle added to a multi handle, taken out again when it goes.
class AddedHandle {
 public:
  // Records whether the add succeeded, so that the destructor removes only a handle that was
  // really added; Transfer checks added() and gives up when it was not.
  AddedHandle(CURLM* multi, CURL* easy)
      : multi_(multi),
        easy_(easy),
        added_(curl_multi_add_handle(multi, easy) == CURLM_OK) {}
  // In Transfer this object is declared after the CurlEasy, so it is destroyed first and the easy
  // handle leaves the multi handle before it is cleaned up.
  ~AddedHandle() {
    if (added_) curl_multi_remove_handle(multi_, easy_);
  }
  // Not copyable: a copy would remove the same easy handle twice.
  AddedHandle(const AddedHandle&) = delete;
  AddedHandle& operator=(const AddedHandle&) = delete;
  bool added() const { return added_; }

 private:
  CURLM* const multi_;
  CURL* const easy_;
  const bool added_;
};

// A failure with a fixed detail, for set-up steps that fail before any data moves.
HttpResult Failed(const std::string& detail) {
  HttpResult result;
  result.status = HttpResult::Status::kFailed;
  result.detail = detail;
  return result;
}

// Turns control bytes and DEL into blanks, so that a detail taken from libcurl stays on one line;
// bytes from 0x80 up are kept.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

// Runs each request on the session's multi handle; WakeUp interrupts a curl_multi_poll in
// progress, so the loop in Transfer asks the sink sooner whether to stop.
class CurlSession : public HttpSession {
 public:
  explicit CurlSession(CurlMulti multi) : multi_(std::move(multi)) {}

  HttpResult Transfer(const HttpRequest& request, HttpSink& sink) override;
  void WakeUp() override { curl_multi_wakeup(multi_.get()); }

 private:
  // What the callbacks of one transfer see.
  struct State {
    // The caller's sink, used only during one call of Transfer.
    HttpSink* sink;
    // Set when the sink refuses data, so that Transfer can report kWriteFailed rather than a
    // generic error for the write error libcurl then gives.
    bool write_failed = false;
    // Latest download counts from OnProgress; Transfer reports a negative expected size as 0.
    curl_off_t received = 0;
    curl_off_t expected = 0;
  };

  static size_t OnData(char* data, size_t size, size_t count, void* user);
  static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow,
                        curl_off_t ultotal, curl_off_t ulnow);
  // Sets the options of `request` on `easy`; false when one is refused.
  static bool SetOptions(CURL* easy, const HttpRequest& request, State& state,
                         char* error_buffer);

  const CurlMulti multi_;
};

size_t CurlSession::OnData(char* data, size_t size, size_t count, void* user) {
  State* state = static_cast<State*>(user);
  const size_t bytes = size * count;
  // Returning fewer bytes than were given makes libcurl end the transfer with a write error.
  if (!state->sink->Write(data, bytes)) {
    state->write_failed = true;
    return 0;  // aborts the transfer with a write error
  }
  return bytes;
}

// Called only because SetOptions clears CURLOPT_NOPROGRESS; stores the counts for Transfer to
// report and lets the sink stop the transfer.
int CurlSession::OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow,
                            curl_off_t /*ultotal*/, curl_off_t /*ulnow*/) {
  State* state = static_cast<State*>(user);
  state->received = dlnow;
  state->expected = dltotal;
  // Non-zero aborts the transfer.
  return state->sink->ShouldStop() ? 1 : 0;
}

// The results are anded, so every option is tried even after one is refused; state and
// error_buffer are registered by address and must outlive the transfer, as the locals of Transfer
// do.
bool CurlSession::SetOptions(CURL* h, const HttpRequest& request, State& state,
                             char* error_buffer) {
  bool set = true;
  set &= curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  // Only http and https are allowed, for the first URL and for redirects alike.
  set &= curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set &=
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                          request.connect_timeout_ms) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.total_timeout_ms) ==
         CURLE_OK;
  // Capped at INT64_MAX so that the cast cannot turn a huge limit negative: UINT64_MAX becomes
  // INT64_MAX.
  const curl_off_t max_size = static_cast<curl_off_t>(
      std::min<uint64_t>(request.max_bytes, uint64_t{INT64_MAX}));
  set &= curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, max_size) == CURLE_OK;
  // Keeps libcurl from using signals for its timeouts.
  set &= curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlSession::OnData) ==
         CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_WRITEDATA, &state) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION,
                          &CurlSession::OnProgress) == CURLE_OK;
  set &= curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state) == CURLE_OK;
  if (!request.user_name.empty() || !request.password.empty()) {
    // Sent only to the URL's own host: CURLOPT_UNRESTRICTED_AUTH stays off.
    set &= curl_easy_setopt(h, CURLOPT_USERNAME, request.user_name.c_str()) ==
           CURLE_OK;
    set &= curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) ==
           CURLE_OK;
    // Lets libcurl use whichever authentication method the server offers.
    set &= curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY) == CURLE_OK;
  }
  return set;
}

HttpResult CurlSession::Transfer(const HttpRequest& request, HttpSink& sink) {
  CurlEasy easy(curl_easy_init());
  if (!easy) return Failed("cannot start a transfer");
  State state{&sink};
  // Zeroed, so an empty buffer means libcurl wrote no detail and curl_easy_strerror is used
  // instead.
  char error_buffer[CURL_ERROR_SIZE] = {0};
  if (!SetOptions(easy.get(), request, state, error_buffer))
    return Failed("cannot set up the transfer");
  CURLM* const multi = multi_.get();
  const AddedHandle added(multi, easy.get());
  if (!added.added()) return Failed("cannot start a transfer");

  bool stopped = false;
  bool multi_failed = false;
  curl_off_t reported = 0;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      multi_failed = true;
      break;
    }
    // Progress is reported only when the byte count has changed since the last report, not after
    // every round.
    if (state.received != reported) {
      reported = state.received;
      sink.Progress(
          static_cast<uint64_t>(state.received),
          static_cast<uint64_t>(std::max<curl_off_t>(state.expected, 0)));
    }
    // running drops to 0 once this transfer has finished, whether it succeeded or failed.
    if (running == 0) break;
    // Also checked between rounds, so a stop asked for while no callback runs still ends the loop
    // within about kPollMs.
    if (sink.ShouldStop()) {
      stopped = true;
      break;
    }
    // Waits up to kPollMs for network activity or a WakeUp, then performs again.
    if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      multi_failed = true;
      break;
    }
  }
  // The last count, so that the reports end with what was received.
  sink.Progress(static_cast<uint64_t>(state.received),
                static_cast<uint64_t>(std::max<curl_off_t>(state.expected, 0)));

  CURLcode code = CURLE_OK;
  bool done = false;
  int left = 0;
  // Drains every queued message; only the DONE message for this easy handle gives the result.
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
      code = message->data.result;
      done = true;
    }
  }

  HttpResult result;
  // Order matters: a stop wins over every other outcome, and a refused write is checked before
  // generic failures, so a sink whose Write returns false ends as kWriteFailed, not kFailed.
  if (stopped || (done && code == CURLE_ABORTED_BY_CALLBACK)) {
    result.status = HttpResult::Status::kStopped;
  } else if (done && code == CURLE_FILESIZE_EXCEEDED) {
    result.status = HttpResult::Status::kTooLarge;
  } else if (state.write_failed) {
    result.status = HttpResult::Status::kWriteFailed;
  } else if (multi_failed || !done) {
    result.status = HttpResult::Status::kFailed;
  } else if (code != CURLE_OK) {
    result.status = code == CURLE_OPERATION_TIMEDOUT
                        ? HttpResult::Status::kTimedOut
                        : HttpResult::Status::kFailed;
    result.detail = OneLine(error_buffer[0] != '\0' ? error_buffer
                                                    : curl_easy_strerror(code));
  } else {
    result.status = HttpResult::Status::kOk;
    // Read only for a finished transfer; a server's 404 still ends as kOk, with 404 in
    // http_status.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.http_status);
  }
  return result;
}

}  // namespace
}  // namespace kestloader

// Exported with C linkage so it can be found by name; libcurl's global set-up runs once per
// process, and if it failed every call returns null; the caller owns the session it returns.
extern "C" __attribute__((visibility("default"))) kestloader::HttpSession*
KestHttpCreateSession() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(
      once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!ready) return nullptr;
  kestloader::CurlMulti multi(curl_multi_init());
  if (!multi) return nullptr;
  // With nothrow, a failed allocation returns null and the multi handle is still freed by its
  // deleter.
  return new (std::nothrow) kestloader::CurlSession(std::move(multi));
}
