#include "tools/watermark/serve_stamp/stamp_worker.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/watermark/cli/options.h"
#include "tools/watermark/serve_stamp/reader_variables.h"
#include "tools/watermark/serve_stamp/worker_protocol.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/status.h"
#include "tools/watermark/stamp/stamp_one.h"
#include "tools/watermark/stamp/stamp_plan.h"

namespace wmtool {
namespace {

// Standard error turned into a file for the length of one job, so that
// what the stamping says of the document reaches its requester and not
// the service's log (it may name the reader).
class CapturedErrors {
 public:
  CapturedErrors() {
    std::fflush(stderr);
    file_ = ::memfd_create("stamp-messages", MFD_CLOEXEC);
    if (file_ < 0) {
      // Without memfd_create (a system-call filter): a file of no name.
      const char* tmp = std::getenv("TMPDIR");
      file_ = ::open(tmp != nullptr && *tmp ? tmp : "/tmp",
                     O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    // Whatever happens, the messages of a job never reach the log.
    const int target = file_ >= 0 ? file_ : ::open("/dev/null", O_WRONLY);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
    if (target >= 0 && saved_ >= 0) ::dup2(target, STDERR_FILENO);
    if (target >= 0 && target != file_) ::close(target);
  }
  ~CapturedErrors() {
    Restore();
    if (file_ >= 0) ::close(file_);
  }
  CapturedErrors(const CapturedErrors&) = delete;
  CapturedErrors& operator=(const CapturedErrors&) = delete;

  // Standard error as it was, and the last line written meanwhile (without
  // the command's "watermark: " prefix).
  std::string LastLine() {
    Restore();
    if (file_ < 0) return "";
    const off_t size = ::lseek(file_, 0, SEEK_END);
    constexpr off_t kTail = 4096;
    const off_t from = size > kTail ? size - kTail : 0;
    std::string text(static_cast<size_t>(size - from), '\0');
    const ssize_t n = ::pread(file_, &text[0], text.size(), from);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::string line = text.substr(text.rfind('\n') + 1);
    const std::string prefix = "watermark: ";
    if (line.compare(0, prefix.size(), prefix) == 0)
      line.erase(0, prefix.size());
    return line;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  int file_ = -1;
  int saved_ = -1;
};

#ifdef WM_STAMP_WORKER_FAULTS
// Test builds only, and only in a service started with
// WM_STAMP_WORKER_FAULTS=1: a document whose first kilobyte holds
// "%WM-TEST-FAULT:crash", ":hang" or ":memory" makes its worker crash, hang,
// or take address space until its limit stops it; and with
// WM_STAMP_WORKER_DELAY_MS=N every job waits N ms first. The tests use them
// to show that a worker lost to a document costs only that request, and
// what is in flight when the service stops.
void FaultForTests(const std::string& path) {
  const char* enabled = std::getenv("WM_STAMP_WORKER_FAULTS");
  if (enabled == nullptr || std::strcmp(enabled, "1") != 0) return;
  if (const char* delay = std::getenv("WM_STAMP_WORKER_DELAY_MS")) {
    ::usleep(static_cast<useconds_t>(std::strtoul(delay, nullptr, 10) * 1000));
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  char head[1024];
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  const std::string start(head, n);
  if (start.find("%WM-TEST-FAULT:crash") != std::string::npos) ::abort();
  if (start.find("%WM-TEST-FAULT:hang") != std::string::npos) {
    for (;;) ::pause();
  }
  if (start.find("%WM-TEST-FAULT:memory") != std::string::npos) {
    // Address space, untouched: bounded (64 GiB) for workers without a
    // limit (the sanitizers' builds), where it then goes on as usual.
    for (int i = 0; i < 1024; ++i) {
      void* block = std::malloc(size_t{64} << 20);
      if (block == nullptr) ::abort();  // as an allocation deep in a decoder
      volatile char* touched = static_cast<char*>(block);
      touched[0] = 1;
    }
  }
}
#else
void FaultForTests(const std::string&) {}
#endif

WorkerFields Reply(const char* status, const std::string& message) {
  return {{kReplyStatus, status}, {kReplyMessage, message}};
}

const char* TypeOfKind(InputKind kind) {
  switch (kind) {
    case InputKind::kPdf:
      return "application/pdf";
    case InputKind::kPng:
      return "image/png";
    case InputKind::kJpeg:
      return "image/jpeg";
  }
  return "";
}

WorkerFields StampJobOf(const WorkerFields& fields) {
  const std::optional<std::string> definition_path =
      FieldOf(fields, kJobDefinition);
  const std::optional<std::string> input = FieldOf(fields, kJobInput);
  const std::optional<std::string> output = FieldOf(fields, kJobOutput);
  const std::optional<std::string> type = FieldOf(fields, kJobType);
  if (!definition_path || !input || !output || !type) {
    return Reply(kStatusFailed, "a job without its files");
  }
  Options options;
  options.command = Command::kStamp;
  ReaderVariables variables;
  const std::string prefix = kJobOptionPrefix;
  for (const auto& field : fields) {
    if (field.first.compare(0, prefix.size(), prefix) == 0) {
      variables.emplace_back(field.first.substr(prefix.size()), field.second);
    }
  }
  std::string error;
  if (!ApplyReaderVariables(variables, &options, &error)) {
    return Reply(kStatusRefused, error);
  }
  StampJob job;
  job.path = *input;
  job.output = *output;
  job.shown = "the document";
  // The displayed file's name is the input's name to stamp ("-": none).
  job.input = options.view.file.value_or("-");
  if (!SniffInputKind(job.path, &job.kind, &error)) {
    return Reply(kStatusRefused, "the document: " + error);
  }
  if (*type != TypeOfKind(job.kind)) {
    return Reply(kStatusRefused, std::string("the document is ") +
                                     TypeOfKind(job.kind) + ", not " + *type);
  }
  FaultForTests(job.path);
  Definition definition;
  definition.shown = FieldOf(fields, kJobName).value_or("definition");
  definition.url = *definition_path;
  definition.base_folder = FieldOf(fields, kJobBaseFolder).value_or("/");
  PdfOpening opening;
  if (!PdfOpeningOf(options, &opening, &error)) {
    return Reply(kStatusFailed, error);
  }
  int status = kExitInternal;
  std::string said;
  {
    CapturedErrors errors;
    status = StampOne(job, options, opening, definition);
    said = errors.LastLine();
  }
  // What the job freed goes back to the system before the next one.
  ::malloc_trim(0);
  if (status == kExitOk) return Reply(kStatusDone, "");
  if (said.empty()) said = "the document could not be stamped";
  return Reply(status == kExitUsage ? kStatusRefused : kStatusFailed, said);
}

// Limits the worker's address space to `bytes`, so that a document that
// takes more ends this worker alone. Not under AddressSanitizer, whose
// shadow memory takes terabytes of address space.
void LimitMemory(uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)bytes;
#else
  if (bytes == 0) return;
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_AS, &limit);
#endif
}

}  // namespace

int RunStampWorker(const std::vector<std::string>& args) {
  // A worker never outlives the service, also when the service is killed.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) return kExitInternal;
  uint64_t memory = 0;
  if (args.size() >= 2) memory = std::strtoull(args[1].c_str(), nullptr, 10);
  LimitMemory(memory);
  WorkerFields job;
  for (;;) {
    const WorkerRead read = ReadWorkerMessage(kStampWorkerFd, &job, {});
    if (read == WorkerRead::kEnd) return kExitOk;
    if (read != WorkerRead::kMessage) return kExitInternal;
    WorkerFields reply;
    try {
      reply = StampJobOf(job);
    } catch (const std::bad_alloc&) {
      reply = Reply(kStatusFailed, "out of memory");
    } catch (const std::exception& e) {
      reply = Reply(kStatusFailed, std::string("internal error: ") + e.what());
    }
    if (!WriteWorkerMessage(kStampWorkerFd, reply)) return kExitInternal;
  }
}

}  // namespace wmtool
