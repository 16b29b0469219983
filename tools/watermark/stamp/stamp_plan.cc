/*
 * Turns stamp's inputs and output flags into a list of jobs, each with the file to read, its
 * sniffed kind and the path to write. PlanStampJobs runs PlanJobs, which checks the flags, creates
 * --out-dir, copies standard input into a temporary file, sniffs each input and picks its output
 * in input order. A second pass over all jobs then rejects outputs that clash with an input or
 * with each other. Files are compared by device and inode, not by path, so one file reached under
 * different names counts once. When planning fails, PlanStampJobs removes the folders PlanJobs
 * created.
 */
#include "tools/watermark/stamp/stamp_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kplat/settings.h"
#include "tools/watermark/session/definition.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/viewer_host.h"

namespace wmtool {
namespace {

// How far into a file PDF readers look for its header.
constexpr size_t kPdfHeaderWindow = 1024;

// The message for an errno value, taken from the generic error category.
std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A file's identity: its device and inode.
using FileId = std::pair<dev_t, ino_t>;

// stat follows symbolic links, so a link and its target get the same id; on failure errno is left
// as stat set it, for the caller to report.
bool IdOf(const std::string& path, FileId* id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *id = FileId(st.st_dev, st.st_ino);
  return true;
}

// The folder part of `path` ("." when it has none) and its last part.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  // Splits at the last slash: "a/b/c.pdf" gives {"a/b", "c.pdf"}, "/c.pdf" gives {"/", "c.pdf"}
  // and "c.pdf" gives {".", "c.pdf"}.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The extension of `path` in lower case, without the dot; empty when none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = SplitPath(path).second;
  const size_t dot = name.rfind('.');
  // A name without a dot, or whose last dot leads it as in ".pdf", has no extension; "Scan.JPG"
  // gives "jpg".
  if (dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot + 1);
  // Only ASCII capitals are lowered, by hand, so the locale plays no part.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Any value other than kPng or kJpeg falls through to "PDF".
const char* KindName(InputKind kind) {
  switch (kind) {
    case InputKind::kPng:
      return "PNG";
    case InputKind::kJpeg:
      return "JPEG";
    case InputKind::kPdf:
      break;
  }
  return "PDF";
}

// Compares with the lower-case extension from ExtensionOf; a kind other than kPng or kJpeg is held
// to "pdf".
bool ExtensionFits(const std::string& extension, InputKind kind) {
  switch (kind) {
    case InputKind::kPng:
      return extension == "png";
    case InputKind::kJpeg:
      return extension == "jpg" || extension == "jpeg" || extension == "jpe";
    case InputKind::kPdf:
      break;
  }
  return extension == "pdf";
}

// Always returns false, so callers write `return Fail(...)`; every planning failure carries
// kExitUsage.
[[nodiscard]] bool Fail(Failure* failure, const std::string& message) {
  failure->status = kExitUsage;
  failure->message = message;
  return false;
}

// Reads standard input into a new temporary file, at most the loader's
// max_download_bytes, and hands the file's path to `copy`, which removes
// the file when its last copy goes.
bool CopyStandardInput(std::shared_ptr<const std::string>* copy,
                       std::string* error) {
  // The cap counts bytes read: an input of exactly max_bytes is accepted, one byte more fails.
  const uint64_t max_bytes = ViewerHost::LoaderSettings().max_download_bytes;
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "wm-stdin", nullptr);
  if (path.empty()) {
    *error =
        "cannot make a temporary file in " + kplat::Settings::GetTempFolder();
    return false;
  }
  // The deleter is installed as soon as the file exists, so after every failure below the file is
  // still unlinked and unlisted once the last holder of `copy` lets it go.
  const int place = kcore::TempFiles::List(path);
  copy->reset(new std::string(path), [place](const std::string* p) {
    ::unlink(p->c_str());
    kcore::TempFiles::Unlist(place);
    delete p;
  });
  // O_TRUNC starts the copy from an empty file; O_CLOEXEC keeps the descriptor out of child
  // processes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + ErrnoText(errno);
    return false;
  }
  uint64_t total = 0;
  char buffer[1 << 16];
  bool ok = true;
  while (ok) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than taken as the end of input.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read it: " + ErrnoText(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // The limit is checked before the chunk is written, so at most max_bytes ever reach the file.
    if (total > max_bytes) {
      *error = "it is larger than the limit of " + std::to_string(max_bytes) +
               " bytes (max_download_bytes)";
      ok = false;
      break;
    }
    // Loops because write may take only part of the chunk; a write of zero bytes is reported as
    // EIO, since errno would not say why.
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w =
          ::write(fd, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *error = "cannot write " + path + ": " + ErrnoText(w < 0 ? errno : EIO);
        ok = false;
      } else {
        done += w;
      }
    }
  }
  // A failing close is reported only when nothing failed before it, so the first error is the one
  // kept.
  if (::close(fd) != 0 && ok) {
    *error = "cannot write " + path + ": " + ErrnoText(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

// PNG and JPEG are tested at offset 0 before the PDF marker is searched for; a file too short for
// any signature ends in the "not a PDF, PNG or JPEG" error.
bool SniffInputKind(const std::string& path, InputKind* kind,
                    std::string* error) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat below then turns such
  // a file away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = ErrnoText(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = S_ISDIR(st.st_mode) ? "is a folder, not a file"
                                 : "is not a regular file";
    return false;
  }
  // Reads up to 1024 bytes or to end of file, retrying interrupted reads, since one read may
  // return fewer bytes than asked.
  unsigned char head[kPdfHeaderWindow];
  size_t size = 0;
  while (size < sizeof head) {
    const ssize_t n = ::read(fd, head + size, sizeof head - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read it: " + ErrnoText(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  static const unsigned char kPng[] = {0x89, 'P',  'N',  'G',
                                       '\r', '\n', 0x1A, '\n'};
  if (size >= sizeof kPng && std::memcmp(head, kPng, sizeof kPng) == 0) {
    *kind = InputKind::kPng;
    return true;
  }
  // FF D8 is the JPEG start-of-image marker, and the third FF opens the marker that follows it.
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    *kind = InputKind::kJpeg;
    return true;
  }
  static const char kPdf[] = "%PDF-";
  // sizeof kPdf counts the terminating NUL, so 5 bytes are compared at each offset; with 1024
  // bytes read, offsets 0 to 1019 are tried.
  for (size_t i = 0; i + sizeof kPdf - 1 <= size; ++i) {
    if (std::memcmp(head + i, kPdf, sizeof kPdf - 1) == 0) {
      *kind = InputKind::kPdf;
      return true;
    }
  }
  *error = "is not a PDF, PNG or JPEG file";
  return false;
}

// "docs/report.pdf" with suffix "-stamped" gives "docs/report-stamped.pdf"; "notes" gives
// "notes-stamped"; a name such as ".pdf" whose only dot leads it is kept whole as the stem.
std::string DefaultStampOutput(const std::string& input,
                               const std::string& suffix) {
  const auto parts = SplitPath(input);
  const std::string& name = parts.second;
  const size_t dot = name.rfind('.');
  const std::string stem =
      dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension =
      dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  // A bare name gets no folder prefix, so "report.pdf" gives "report-stamped.pdf" rather than
  // "./report-stamped.pdf".
  const std::string folder =
      input.find('/') == std::string::npos ? "" : parts.first + "/";
  // For "/report.pdf" the folder "/" plus "/" makes "//", which is folded back to one slash.
  return (folder == "//" ? "/" : folder) + stem + suffix + extension;
}

namespace {

// Creates the folder `path` and those above it that are missing, as
// `mkdir -p` does, adding each one created to `created` (outermost first).
// Returns false with the reason in `error` when one cannot be created or a
// part of the path is not a folder.
bool MakeFolders(const std::string& path, std::vector<std::string>* created,
                 std::string* error) {
  // The search starts at 1 so the leading slash of an absolute path does not give an empty first
  // part; each pass checks one longer prefix, ending with the whole path once no slash is left.
  // For "out/a/b" the parts are "out", "out/a" and "out/a/b".
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st;
    // An existing part must be a folder; a missing one (ENOENT) is made with mode 0777 before the
    // umask; any other stat error, or a failing mkdir, stops with errno's text.
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        *error = part + " is a file, not a folder";
        return false;
      }
    } else if (errno != ENOENT || ::mkdir(part.c_str(), 0777) != 0) {
      *error = part + ": " + ErrnoText(errno);
      return false;
    } else {
      // Only folders made by this call are recorded, so a failed plan removes none that were
      // already there.
      created->push_back(part);
    }
    if (end == std::string::npos) return true;
  }
}

bool PlanJobs(const Options& options, const std::string& suffix,
              StampPlan* plan, std::vector<std::string>* created,
              Failure* failure) {
  const StampOptions& stamp = options.stamp;
  // Counts the output choices given; at most one of -o, --out-dir and --in-place may be set.
  const int outputs_named = (options.output.empty() ? 0 : 1) +
                            (stamp.out_dir.empty() ? 0 : 1) +
                            (stamp.in_place ? 1 : 0);
  if (outputs_named > 1) {
    return Fail(failure, "give only one of -o, --out-dir and --in-place");
  }
  if (!options.output.empty() && stamp.inputs.size() > 1) {
    return Fail(failure,
                "-o names the output of one input; for several, give "
                "--out-dir or --in-place");
  }
  // --out-dir is created when missing (and removed again when the plan
  // fails); a file of that name is not replaced.
  if (!stamp.out_dir.empty()) {
    std::string error;
    if (!MakeFolders(stamp.out_dir, created, &error)) {
      return Fail(failure, "--out-dir " + stamp.out_dir + ": " + error);
    }
    // Write and search permission are checked now, so an unusable --out-dir fails before any input
    // is read.
    if (::access(stamp.out_dir.c_str(), W_OK | X_OK) != 0) {
      return Fail(failure, stamp.out_dir + ": cannot write in --out-dir: " +
                               ErrnoText(errno));
    }
  }
  std::vector<StampJob>& jobs = plan->jobs;
  // Inputs keyed by file identity, so "a.pdf", "./a.pdf" and a link to it are caught as one input
  // given twice.
  std::map<FileId, std::string> inputs;        // id -> input
  // Outputs keyed by the device and inode of their folder plus the file name, so two spellings of
  // one folder still collide.
  std::map<std::string, std::string> outputs;  // folder id + name -> input
  for (const std::string& input : stamp.inputs) {
    StampJob job;
    job.input = input;
    job.shown = input;
    job.path = input;
    if (IsStandardStream(input)) {
      job.shown = "standard input";
      // Standard input can feed only one input or the definition; its copy is kept in the plan so
      // the file lives as long as the plan does.
      if (plan->standard_input_copy || IsStandardStream(options.definition)) {
        return Fail(failure, "standard input can be read only once (-)");
      }
      if (stamp.in_place || !stamp.out_dir.empty()) {
        return Fail(failure,
                    "standard input has no file to replace or name to write "
                    "under: give -o OUT, or nothing for standard output");
      }
      std::string error;
      if (!CopyStandardInput(&plan->standard_input_copy, &error)) {
        return Fail(failure, "standard input: " + error);
      }
      // From here on the job reads the temporary copy, and the copy is what gets sniffed and
      // identified, while `input` stays "-".
      job.path = *plan->standard_input_copy;
    }
    std::string error;
    if (!SniffInputKind(job.path, &job.kind, &error)) {
      return Fail(failure, job.shown + ": cannot stamp it: " + error);
    }
    FileId id;
    if (!IdOf(job.path, &id)) {
      return Fail(failure,
                  job.shown + ": cannot stamp it: " + ErrnoText(errno));
    }
    // inputs[id] finds the earlier name here, since a failed emplace leaves the entry as it was.
    if (!inputs.emplace(id, input).second) {
      return Fail(failure, input + ": given twice (as " + inputs[id] + ")");
    }
    if (stamp.in_place) {
      // Through a symbolic link, the file it names is replaced.
      char resolved[PATH_MAX];
      // When realpath fails the input path is used as given.
      job.output =
          ::realpath(input.c_str(), resolved) != nullptr ? resolved : input;
    } else if (!stamp.out_dir.empty()) {
      // Only the input's last name part is kept, so inputs of one name from different folders land
      // on one output, which the second pass rejects.
      job.output = stamp.out_dir + "/" + SplitPath(input).second;
    } else if (!options.output.empty()) {
      job.output = options.output;
      // A non-empty reason from FolderOutputReason ends the plan, and the message suggests
      // --out-dir with that path.
      const std::string folder = FolderOutputReason(job.output);
      if (!folder.empty()) {
        return Fail(failure, folder + ", or give --out-dir " + job.output +
                                 " to write into the folder");
      }
      const std::string extension = ExtensionOf(job.output);
      // Only a named extension is checked: a PNG input with -o out.jpg fails, while -o out (no
      // extension) or -o - passes.
      if (!IsStandardStream(job.output) && !extension.empty() &&
          !ExtensionFits(extension, job.kind)) {
        return Fail(failure, job.output + ": the output of a " +
                                 KindName(job.kind) + " input is a " +
                                 KindName(job.kind) + " file; name it so");
      }
    } else if (IsStandardStream(input)) {
      job.output = kStandardStream;
    } else {
      job.output = DefaultStampOutput(input, suffix);
    }
    if (!CheckOutputPath(job.output, &error)) {
      return Fail(failure, error);
    }
    jobs.push_back(std::move(job));
  }

  // No output may replace an input (unless it is its own, in place), and
  // no two inputs may write one output.
  for (const StampJob& job : jobs) {
    // Standard output is not a file here and skips both checks.
    if (IsStandardStream(job.output)) continue;
    FileId id;
    // This pass runs after every job is planned, so each output is compared with all inputs, later
    // ones included; an output that does not exist yet has no id and cannot match an input.
    if (IdOf(job.output, &id)) {
      const auto it = inputs.find(id);
      // With --in-place an output matching its own input is allowed; a match with any other input
      // would overwrite that input.
      if (it != inputs.end() && !(stamp.in_place && it->second == job.input)) {
        return Fail(failure, job.output + ": would replace the input " +
                                 it->second +
                                 " (give --in-place to stamp "
                                 "inputs in place)");
      }
    }
    const auto parts = SplitPath(job.output);
    FileId folder;
    // The output's folder must already exist; for an output "a.pdf" the folder checked is ".".
    if (!IdOf(parts.first, &folder)) {
      return Fail(failure,
                  job.output + ": cannot write there: " + ErrnoText(errno));
    }
    // For "out/a.pdf" in a folder on device 2049 with inode 77, the key is "2049:77/a.pdf".
    const std::string key = std::to_string(folder.first) + ":" +
                            std::to_string(folder.second) + "/" + parts.second;
    // On a clash `it` points at the earlier entry, which names the input that claimed the output
    // first.
    const auto [it, added] = outputs.emplace(key, job.input);
    if (!added) {
      return Fail(failure, job.output + ": both " + it->second + " and " +
                               job.input + " would be written there");
    }
  }
  return true;
}

}  // namespace

bool PlanStampJobs(const Options& options, const std::string& suffix,
                   StampPlan* plan, Failure* failure) {
  std::vector<std::string> created;
  // On success the created folders stay for the outputs; on failure they are removed in reverse
  // order, and rmdir's result is ignored, so a folder that is not empty is left.
  if (PlanJobs(options, suffix, plan, &created, failure)) return true;
  // A failed plan leaves nothing behind: the folders it created, innermost
  // first (each still empty, as nothing has been stamped).
  for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
    ::rmdir(folder->c_str());
  }
  return false;
}

}  // namespace wmtool
