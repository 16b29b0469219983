#ifndef TOOLS_WATERMARK_CLI_NEAREST_WORD_H_
#define TOOLS_WATERMARK_CLI_NEAREST_WORD_H_

#include <string>
#include <vector>

namespace wmtool {

// The number of single-byte edits (insert, delete, replace, or swap of two
// neighbours) that turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b);

// The word of `words` that `typed` was most likely meant to be, for a "did
// you mean" hint: the nearest by EditDistance, when it is at most a third
// of the typed length (at least 1, at most 3) away; the first of equally
// near ones. "" when none is that near, or `typed` is one of `words`.
std::string NearestWord(const std::string& typed,
                        const std::vector<std::string>& words);

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_CLI_NEAREST_WORD_H_
