#ifndef TOOLS_WATERMARK_SESSION_DEFINITION_H_
#define TOOLS_WATERMARK_SESSION_DEFINITION_H_

#include <memory>
#include <string>

#include "tools/watermark/session/result.h"
#include "tools/watermark/session/status.h"

namespace wmtool {

// A watermark definition named on the command line, as the viewer is
// given it.
struct Definition {
  // What the person wrote, for messages.
  std::string shown;
  // The view's watermark URL: an absolute local path or an http(s) URL.
  std::string url;
  // The folder against which the definition's relative references (its
  // images) resolve: the local folder or the URL's folder, ending in '/'.
  std::string base_folder;
  bool remote = false;
  // For a definition read from standard input: the temporary file that
  // holds it, removed when the last copy of the definition goes.
  std::shared_ptr<const std::string> standard_input_copy;
};

// Resolves `argument`: a local path (relative ones from the current
// folder), a "file://" URL, an http(s) URL, or "-" for standard input,
// which is read whole (at most the loader's max_definition_bytes) into a
// temporary file; its relative references resolve against the current
// folder. A local file must exist,
// be a regular file and be readable; a URL is only checked for its scheme
// here (fetching it is the viewer's). Returns false with a one-line reason
// naming `argument` in `failure` otherwise.
[[nodiscard]] bool ResolveDefinition(const std::string& argument,
                                     Definition* definition, Failure* failure);

// The bytes of `definition`, read in place or fetched (bounded by the
// loader's timeouts). Returns false with a one-line reason naming the
// definition in `failure` (status kExitUsage).
[[nodiscard]] bool ReadDefinitionBytes(const Definition& definition,
                                       std::string* bytes, Failure* failure);

// A definition named on the command line, and its bytes.
struct DefinitionText {
  Definition definition;
  std::string bytes;
};

// ResolveDefinition, then ReadDefinitionBytes: the definition that the
// commands reading a definition's text (lint, check, migrate) start from.
// Fails as those two fail.
Result<DefinitionText> ReadNamedDefinition(const std::string& argument);

// As ResolveDefinition, with the bundled example when `argument` is empty.
[[nodiscard]] bool ResolveDefinitionOrExample(const std::string& argument,
                                              Definition* definition,
                                              Failure* failure);

// The folder of a URL: everything up to its last '/' before any query or
// fragment, with that '/'. "http://h/a/b.ini?x=1" gives "http://h/a/".
std::string UrlFolder(const std::string& url);

// `path` made absolute against the current folder (no symbolic links are
// resolved, and no "." or ".." removed).
std::string AbsolutePath(const std::string& path);

// The last component of a path or URL ("logo.png" of "/a/logo.png").
std::string BaseName(const std::string& path);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_SESSION_DEFINITION_H_
