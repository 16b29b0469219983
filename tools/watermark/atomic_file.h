#ifndef TOOLS_WATERMARK_ATOMIC_FILE_H_
#define TOOLS_WATERMARK_ATOMIC_FILE_H_

#include <string>

namespace wmtool {

// Writes `bytes` to `path` whole or not at all: they go to a new file in
// the target's folder, which replaces `path` in one step once it is
// complete and flushed; the new file gets the permissions of any new file.
// On failure the temporary file is removed, `path` is left as it was (or
// absent), and a one-line reason naming `path` is put in `error`.
bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_ATOMIC_FILE_H_
