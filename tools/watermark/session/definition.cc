/*
 * Turns a definition argument from the command line into a Definition (an absolute local path, an
 * http(s) URL, or a temporary copy of standard input) and reads its bytes. ResolveDefinition
 * dispatches on the form of the argument and checks only local files. ReadDefinitionBytes then
 * reads the file or fetches the URL, bounded by the loader's max_definition_bytes.
 * ReadNamedDefinition chains the two, and ResolveDefinitionOrExample puts the bundled example in
 * place of an empty argument. AbsolutePath, UrlFolder and BaseName work on strings alone, except
 * that AbsolutePath reads the current folder.
 */
#include "tools/watermark/session/definition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "kcore/file_system.h"
#include "kcore/temp_files.h"
#include "kestloader/url.h"
#include "kplat/settings.h"
#include "tools/watermark/session/locate.h"
#include "tools/watermark/session/output.h"
#include "tools/watermark/session/viewer_host.h"

namespace wmtool {
namespace {

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Checks that `path` can be read as a definition; the reason otherwise.
[[nodiscard]] bool CheckReadable(const std::string& path, std::string* reason) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file type is checked after
  // the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *reason = ErrnoText(errno);
    return false;
  }
  struct stat st;
  const bool stat_ok = ::fstat(fd, &st) == 0;
  // errno is saved before close, which may change it.
  const int stat_error = errno;
  ::close(fd);
  if (!stat_ok) {
    *reason = ErrnoText(stat_error);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *reason = "is a folder, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = "is not a regular file";
    return false;
  }
  return true;
}

// Reads standard input into a new temporary file of `definition`.
[[nodiscard]] bool CopyStandardInput(Definition* definition, Failure* failure) {
  // Every failure below is a usage error, so the status is set once up front.
  failure->status = kExitUsage;
  definition->shown = "standard input";
  const uint64_t max_bytes = ViewerHost::LoaderSettings().max_definition_bytes;
  std::string bytes;
  std::string error;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure->message =
          "standard input: cannot read the definition: " + ErrnoText(errno);
      return false;
    }
    if (n == 0) break;
    // The limit is tested as a subtraction so that nothing can overflow; bytes.size() never
    // exceeds max_bytes, so the difference does not wrap. With a limit of 100 and 90 bytes read, a
    // read of 11 bytes fails.
    if (static_cast<uint64_t>(n) > max_bytes - bytes.size()) {
      failure->message =
          "standard input: the definition is larger than the limit of " +
          std::to_string(max_bytes) + " bytes (max_definition_bytes)";
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  const std::string path =
      kcore::FileSystem::MkTempFile(nullptr, "wm-stdin", "ini");
  if (path.empty()) {
    failure->message = "standard input: cannot make a temporary file in " +
                       kplat::Settings::GetTempFolder();
    return false;
  }
  // The file is listed with TempFiles, and the deleter below unlinks and unlists it when the last
  // copy of the Definition lets it go. The deleter is attached before the write, so a failed write
  // still removes the file.
  const int place = kcore::TempFiles::List(path);
  definition->standard_input_copy.reset(new std::string(path),
                                        [place](const std::string* p) {
                                          ::unlink(p->c_str());
                                          kcore::TempFiles::Unlist(place);
                                          delete p;
                                        });
  if (!kcore::FileSystem::WriteFileAtomically(path, bytes, &error)) {
    failure->message = "standard input: " + error;
    return false;
  }
  definition->url = path;
  definition->base_folder = AbsolutePath(".");
  definition->base_folder.pop_back();  // the "." of "/folder/."
  definition->remote = false;
  return true;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  // Absolute and empty paths come back unchanged, and so does any path when the current folder
  // cannot be read into 4096 bytes.
  if (path.empty() || path[0] == '/') return path;
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  std::string folder = buffer.data();
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string relative = path;
  while (relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
  return folder + relative;
}

std::string UrlFolder(const std::string& url) {
  std::string head = url.substr(0, url.find_first_of("?#"));
  const size_t scheme_end = head.find("://");
  const size_t path_start =
      scheme_end == std::string::npos ? 0 : head.find('/', scheme_end + 3);
  if (path_start == std::string::npos) return head + "/";
  // Without a scheme, the folder is everything up to the last '/'. A string with no '/' makes npos
  // + 1 wrap to 0, so the result is empty.
  return head.substr(0, head.rfind('/') + 1);
}

std::string BaseName(const std::string& path) {
  const std::string head = path.substr(0, path.find_first_of("?#"));
  const size_t slash = head.rfind('/');
  // Example: "/a/logo.png?x=1" gives "logo.png".
  return slash == std::string::npos ? head : head.substr(slash + 1);
}

bool ResolveDefinition(const std::string& argument, Definition* definition,
                       Failure* failure) {
  if (argument == kStandardStream) {
    return CopyStandardInput(definition, failure);
  }
  definition->shown = argument;
  std::string path = argument;
  if (kestloader::IsAbsoluteUrl(argument)) {
    const std::string scheme = kestloader::GetUrlScheme(argument);
    // http and https URLs are taken as given; whether they can be fetched shows only when
    // ReadDefinitionBytes runs.
    if (scheme == "http" || scheme == "https") {
      definition->url = argument;
      definition->base_folder = UrlFolder(argument);
      definition->remote = true;
      return true;
    }
    // A file URL becomes a local path and is checked below like any other path; any other scheme
    // is refused.
    if (scheme != "file" || !kestloader::FileUrlToPath(argument, path)) {
      failure->status = kExitUsage;
      failure->message = argument +
                         ": not a definition the viewer can fetch (give a "
                         "path or an http or https URL)";
      return false;
    }
  }
  std::string reason;
  if (!CheckReadable(path, &reason)) {
    failure->status = kExitUsage;
    failure->message = argument + ": cannot read the definition: " + reason;
    return false;
  }
  // `url` is absolute here, so base_folder keeps everything through its last '/': "/w/d/a.ini"
  // gives "/w/d/".
  definition->url = AbsolutePath(path);
  definition->base_folder =
      definition->url.substr(0, definition->url.rfind('/') + 1);
  definition->remote = false;
  return true;
}

bool ResolveDefinitionOrExample(const std::string& argument,
                                Definition* definition, Failure* failure) {
  if (!argument.empty()) {
    return ResolveDefinition(argument, definition, failure);
  }
  const std::string example = BundledExamplePath();
  if (example.empty()) {
    // A missing bundled example is reported with the internal status, not as a usage error.
    failure->status = kExitInternal;
    failure->message =
        "the bundled example definition is missing (name a DEFINITION)";
    return false;
  }
  return ResolveDefinition(example, definition, failure);
}

Result<DefinitionText> ReadNamedDefinition(const std::string& argument) {
  DefinitionText text;
  Failure failure;
  // ReadDefinitionBytes runs only after ResolveDefinition succeeds; a failure of either one is
  // returned as the Result.
  if (!ResolveDefinition(argument, &text.definition, &failure) ||
      !ReadDefinitionBytes(text.definition, &text.bytes, &failure)) {
    return failure;
  }
  return text;
}

bool ReadDefinitionBytes(const Definition& definition, std::string* bytes,
                         Failure* failure) {
  std::string error;
  bool ok = false;
  kestloader::LoaderOptions options = ViewerHost::LoaderSettings();
  const uint64_t max_bytes = options.max_definition_bytes;
  if (definition.remote) {
    // This loader fetches only the definition: its download stops as soon
    // as it passes the definition's limit.
    options.max_download_bytes = max_bytes;
    ViewerHost viewer(options);
    ok = viewer.FetchFile(definition.url, max_bytes, bytes, &error);
    // The download limit stood for the definition's: name that one.
    if (!ok && error.find("(max_download_bytes)") != std::string::npos) {
      error = "the definition is larger than the limit of " +
              std::to_string(max_bytes) + " bytes (max_definition_bytes)";
    }
  } else {
    // A local file is read under the same max_bytes limit.
    ok = ReadLocalFile(definition.url, max_bytes, bytes, &error);
  }
  if (!ok) {
    failure->status = kExitUsage;
    failure->message =
        definition.shown + ": cannot load the definition: " + error;
  }
  return ok;
}

}  // namespace wmtool
