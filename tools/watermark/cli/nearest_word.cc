/*
 * Suggests a fix for a mistyped word. EditDistance counts a swap of neighbours as one edit.
 * NearestWord keeps the first word that lies within a limit, and the limit grows with the typed
 * length.
 */
#include "tools/watermark/cli/nearest_word.h"

#include <algorithm>

namespace wmtool {

size_t EditDistance(const std::string& a, const std::string& b) {
  // Three rows of the table of distances between prefixes: the row before
  // the previous one gives the swaps.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1),
      row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, replace});
      // A swap costs one edit taken from two rows back, so "ab" to "ba" is 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    before.swap(previous);
    previous.swap(row);
  }
  return previous[b.size()];
}

std::string NearestWord(const std::string& typed,
                        const std::vector<std::string>& words) {
  // E.g. 5 typed bytes give 5/3 = 1 and 10 give 3. best starts one past the limit, so farther
  // words never win.
  const size_t limit =
      std::min<size_t>(3, std::max<size_t>(1, typed.size() / 3));
  std::string nearest;
  size_t best = limit + 1;
  for (const std::string& word : words) {
    if (word == typed) return std::string();
    const size_t distance = EditDistance(typed, word);
    if (distance < best) {
      best = distance;
      nearest = word;
    }
  }
  return nearest;
}

}  // namespace wmtool
