#ifndef TOOLS_WATERMARK_JSON_JSON_READER_H_
#define TOOLS_WATERMARK_JSON_JSON_READER_H_

#include <string>

#include "tools/watermark/json/json.h"

namespace wmtool {

// The deepest nesting of arrays and objects that ReadJson reads.
inline constexpr int kMaxJsonDepth = 32;

// Reads `text` as one JSON value (RFC 8259), blanks allowed around it, into
// `value`: strings as UTF-8 (escapes decoded, surrogate pairs joined),
// numbers as doubles, object members in their order (a repeated key kept
// twice). Returns false with a one-line reason, naming the byte offset, in
// `error` for anything else: text after the value, a control byte or a
// broken escape in a string, an unpaired surrogate, bytes that are not
// UTF-8, a number out of the double range, nesting deeper than
// kMaxJsonDepth. `value` is then left as it was.
[[nodiscard]] bool ReadJson(const std::string& text, Json* value,
                            std::string* error);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_JSON_JSON_READER_H_
