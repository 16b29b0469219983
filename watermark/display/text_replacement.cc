/*
 * Implements the two bounded substitutions: literal tokens, and "<name>" references resolved
 * through a callback. Both copy untouched spans and values into a new string without rescanning
 * inserted text. Before each substitution, both check the length the result would have if nothing
 * after it changed.
 */
#include "watermark/display/text_replacement.h"

#include <algorithm>

namespace watermark {

bool ReplaceToken(std::string& text, const std::string& token,
                  const std::string& value, size_t limit) {
  if (token.empty()) return false;
  size_t pos = text.find(token);
  if (pos == std::string::npos) return false;
  limit = std::max(limit, text.size());
  std::string out;
  size_t last = 0;
  bool replaced = false;
  while (pos != std::string::npos) {
    // The length if this occurrence is replaced and none after it.
    const size_t size_after = out.size() + (pos - last) + value.size() +
                              (text.size() - pos - token.size());
    // Every accepted occurrence adds the same growth, so one that fails means all later ones would
    // too. Example: text "{t}{t}" (6 bytes), a 5-byte value and limit 8. The first occurrence
    // gives 8 and is accepted; the second would give 10, so the result is "xxxxx{t}".
    if (size_after > limit) break;
    out.append(text, last, pos - last);
    out += value;
    last = pos + token.size();
    replaced = true;
    pos = text.find(token, last);
  }
  if (!replaced) return false;
  out.append(text, last, std::string::npos);
  text.swap(out);
  return true;
}

std::string ReplacePropertyReferences(
    const std::string& text,
    const std::function<std::string(const std::string&)>& lookup,
    size_t limit) {
  limit = std::max(limit, text.size());
  std::string out;
  size_t copied = 0;  // text[0, copied) is in out
  size_t scan = 0;
  for (;;) {
    const size_t open = text.find('<', scan);
    if (open == std::string::npos) break;
    const size_t close = text.find('>', open + 1);
    if (close == std::string::npos) break;
    scan = close + 1;
    if (close == open + 1) continue;  // "<>" stays
    const std::string value = lookup(text.substr(open + 1, close - open - 1));
    const size_t size_after =
        out.size() + (open - copied) + value.size() + (text.size() - close - 1);
    // The scan continues here, because each reference has its own value and a later, shorter one
    // may still fit.
    if (size_after > limit) continue;  // too long: the reference stays
    out.append(text, copied, open - copied);
    out += value;
    copied = close + 1;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace watermark
