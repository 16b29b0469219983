/*
 * Turns file paths and reference strings into URLs and back. A text counts as an absolute URL only
 * when it starts with a letter, then letters, digits, '+', '-' or '.', then "://". Any other text
 * is a local path. A relative path is joined to the current working folder, or to a given base
 * folder, under the "file" scheme. The same scheme test decides where user info is removed from
 * URL authorities and which URLs map back to local paths.
 */
#include "kestloader/url.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

namespace kestloader {
namespace {

// The length of the scheme when `text` starts with "scheme://"; 0 if not.
size_t SchemeLength(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
    return 0;
  size_t i = 1;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
    ++i;
  }
  // compare accepts i == size, so a bare scheme such as "http" fails here and gives 0.
  return text.compare(i, 3, "://") == 0 ? i : 0;
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr)
      return std::string(buf.data());
    // The buffer doubles from 4096 while getcwd reports ERANGE. The largest size tried is 2 MiB.
    // Any other error, or a folder longer than that, falls back to "/".
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

bool IsAbsoluteUrl(const std::string& text) { return SchemeLength(text) > 0; }

std::string GetUrlScheme(const std::string& text) {
  std::string scheme = text.substr(0, SchemeLength(text));
  for (char& c : scheme)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

std::string GetFolderUrl(const std::string& folder) {
  if (folder.empty()) return {};
  std::string url;
  if (IsAbsoluteUrl(folder)) {
    url = folder;
  } else if (folder[0] == '/') {
    url = "file://" + folder;
  } else {
    std::string cwd = CurrentFolder();
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    url = "file://" + cwd + folder;
  }
  if (url.back() != '/') url += '/';
  return url;
}

std::string ResolveFileReference(const std::string& reference,
                                 const std::string& base_folder) {
  if (reference.empty()) return {};
  if (IsAbsoluteUrl(reference)) return reference;
  if (reference[0] == '/') return "file://" + reference;
  const std::string folder =
      GetFolderUrl(base_folder.empty() ? CurrentFolder() : base_folder);
  return folder + reference;
}

bool FileUrlToPath(const std::string& url, std::string& path) {
  if (GetUrlScheme(url) != "file") return false;
  std::string rest = url.substr(7);  // after "file://"
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  std::string host = rest.substr(0, slash);
  for (char& c : host)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!host.empty() && host != "localhost") return false;
  path = rest.substr(slash);
  return true;
}

std::string WithoutUserInfo(const std::string& url) {
  const size_t scheme = SchemeLength(url);
  // Text without a leading scheme is returned as it is. With one, every "://" in it is processed,
  // not only the first.
  if (scheme == 0) return url;
  return WithoutUrlUserInfo(url);
}

std::string WithoutUrlUserInfo(const std::string& text) {
  const auto ends_authority = [](unsigned char c) {
    return c == '/' || c == '?' || c == '#' || c <= ' ' || c == 0x7f ||
           c == '"' || c == '\'' || c == '<' || c == '>';
  };
  std::string out;
  size_t copied = 0;
  for (size_t at = text.find("://"); at != std::string::npos;
       at = text.find("://", at + 3)) {
    const size_t start = at + 3;
    size_t end = start;
    while (end < text.size() &&
           !ends_authority(static_cast<unsigned char>(text[end])))
      ++end;
    // When the authority is empty, any '@' found lies outside it and the check below rejects it.
    const size_t user_end = text.rfind('@', end == start ? start : end - 1);
    if (user_end == std::string::npos || user_end < start || user_end >= end)
      continue;
    out.append(text, copied, start - copied);
    copied = user_end + 1;
  }
  // copied is at least 1 after any removal, so 0 means nothing changed.
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace kestloader
