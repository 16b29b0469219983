#ifndef WATERMARK_DISPLAY_TEXT_REPLACEMENT_H_
#define WATERMARK_DISPLAY_TEXT_REPLACEMENT_H_

#include <cstddef>
#include <functional>
#include <string>

namespace watermark {

// Replaces every occurrence of `token` in `text` by `value`, from left to
// right; an inserted value is not searched again. Occurrences whose
// replacement would make the text longer than `limit` bytes (or than it
// is, when it is longer already) stay as they are. Linear in the length of
// the text. Returns whether anything was replaced.
bool ReplaceToken(std::string& text, const std::string& token,
                  const std::string& value, size_t limit);

// Replaces each property reference of `text`, a name between '<' and the
// next '>', by `lookup(name)`; an empty reference "<>" stays, and a '<'
// without a later '>' ends the scan. The same length limit applies as to
// ReplaceToken.
std::string ReplacePropertyReferences(
    const std::string& text,
    const std::function<std::string(const std::string&)>& lookup, size_t limit);

}  // namespace watermark

#endif  // WATERMARK_DISPLAY_TEXT_REPLACEMENT_H_
