#ifndef KESTLOADER_URL_H_
#define KESTLOADER_URL_H_

#include <string>

namespace kestloader {

// How the viewer turns file references into URLs and URLs back into local
// paths. Preferences::GetURLForFile and the loader both use these rules, so
// what one produces the other reads. Bytes are kept verbatim: nothing is
// percent-encoded or decoded, and no "." or ".." segment is removed.

// True when `text` begins with a scheme followed by "://" (a letter, then
// letters, digits, '+', '-' or '.'), as "http://", "https://", "file://"
// and "ftp://" do.
bool IsAbsoluteUrl(const std::string& text);

// The scheme of an absolute URL in lower case ("http"); empty when `text`
// is not one.
std::string GetUrlScheme(const std::string& text);

// The URL of the folder `folder`, which is an absolute URL (kept as it is)
// or a local path. A relative path is taken from the current working
// folder. Always ends with '/'. Empty for an empty `folder`.
std::string GetFolderUrl(const std::string& folder);

// Resolves a file reference, as a definition file writes it, to a URL:
// - an absolute URL is returned as it is;
// - an absolute path gives "file://" + path ("/a/b.png" gives
//   "file:///a/b.png");
// - a relative reference is appended to the folder URL of `base_folder`
//   (see GetFolderUrl), or of the current working folder when
//   `base_folder` is empty;
// - an empty reference gives the empty URL.
std::string ResolveFileReference(const std::string& reference,
                                 const std::string& base_folder);

// The local path of a "file://" URL: "file:///a/b" and "file://localhost/a/b"
// give "/a/b". Returns false, leaving `path` unchanged, for any other
// scheme, another host, or an empty path.
bool FileUrlToPath(const std::string& url, std::string& path);

// `url` without the user information of its authority, for messages:
// "http://alice:s3cret@host/a" gives "http://host/a". Anything else is
// returned as it is.
std::string WithoutUserInfo(const std::string& url);

// `text` with the user information of every URL in it removed, as
// WithoutUserInfo does: each "scheme://" starts a URL whose authority ends
// at the next '/', '?', '#', blank, control character or quote.
std::string WithoutUrlUserInfo(const std::string& text);

}  // namespace kestloader

#endif  // KESTLOADER_URL_H_
