// Takes arbitrary bytes as URLs and file references, split at the first
// NUL into a reference and a base folder, through the viewer's URL rules
// (kestloader/url.h). Each rule must keep its contract: a scheme only for
// an absolute URL, resolving that keeps absolute URLs and makes absolute
// paths file URLs, a file URL's path that makes the same URL again, and no
// user information left by the functions that remove it.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kestloader/url.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// Whether `url`'s authority still holds user information: an '@' before
// the end of the authority, which ends where url.h says.
bool HasUserInfo(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return false;
  for (size_t i = scheme_end + 3; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == '/' || c == '?' || c == '#' || c <= ' ' || c == 0x7f || c == '"' ||
        c == '\'' || c == '<' || c == '>') {
      return false;
    }
    if (c == '@') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string reference = input.substr(0, split);
  const std::string base = split == std::string::npos ? std::string("/defs")
                                                      : input.substr(split + 1);

  const bool absolute = kestloader::IsAbsoluteUrl(reference);
  const std::string scheme = kestloader::GetUrlScheme(reference);
  Require(absolute == !scheme.empty());
  for (const char c : scheme) {
    Require(!std::isupper(static_cast<unsigned char>(c)));
  }

  const std::string resolved =
      kestloader::ResolveFileReference(reference, base);
  if (reference.empty()) {
    Require(resolved.empty());
  } else if (absolute) {
    Require(resolved == reference);
  } else if (reference[0] == '/') {
    Require(resolved == "file://" + reference);
  } else {
    // Relative: the folder's URL, then the reference.
    Require(resolved.size() >= reference.size() &&
            resolved.compare(resolved.size() - reference.size(),
                             std::string::npos, reference) == 0);
  }

  std::string path = "unchanged";
  if (kestloader::FileUrlToPath(resolved, path)) {
    Require(!path.empty() && path[0] == '/');
    // The path's own file URL leads back to it.
    std::string again;
    Require(kestloader::FileUrlToPath("file://" + path, again) &&
            again == path);
  } else {
    Require(path == "unchanged");
  }

  const std::string folder = kestloader::GetFolderUrl(base);
  Require(base.empty() ? folder.empty() : folder.back() == '/');

  const std::string shown = kestloader::WithoutUserInfo(reference);
  Require(shown.size() <= reference.size());
  if (absolute) Require(!HasUserInfo(shown));
  const std::string text = kestloader::WithoutUrlUserInfo(input);
  Require(text.size() <= input.size());
  Require(kestloader::WithoutUrlUserInfo(text) == text);
  return 0;
}
