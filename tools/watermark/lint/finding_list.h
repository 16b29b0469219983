#ifndef TOOLS_WATERMARK_LINT_FINDING_LIST_H_
#define TOOLS_WATERMARK_LINT_FINDING_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/watermark/lint/lint.h"

namespace wmtool {

// The findings of one lint, kept in bounded memory: of all the findings
// added, it keeps the first `max_kept` by line (those of one line in the
// order they were added) and only counts the others. Its memory grows with
// `max_kept`, never with the number of findings added.
class FindingList {
 public:
  explicit FindingList(size_t max_kept) : max_kept_(max_kept) {}

  // Adds a finding at `line`, after every finding added before it.
  void Add(int64_t line, std::string message) {
    AddAt(line, next_order_++, std::move(message));
  }
  // Reserves a place in the order for a finding that is added later, with
  // AddAt, because what it says is known only later.
  uint64_t ReserveOrder() { return next_order_++; }
  // Adds a finding at `line` that comes where `order` (from ReserveOrder)
  // was reserved.
  void AddAt(int64_t line, uint64_t order, std::string message);
  // Counts `count` findings that would come after every kept one, without
  // keeping them.
  void CountMore(uint64_t count) { more_ += count; }

  // Whether a finding at `line` added now would be kept; when not, the
  // caller may count it (CountMore) instead of making its message.
  bool WouldKeep(int64_t line) const;

  // The kept findings, by line, and in `more` how many were left out.
  // Leaves the list empty.
  std::vector<LintFinding> Take(uint64_t* more);

 private:
  struct Kept {
    int64_t line;
    uint64_t order;
    std::string message;
  };
  static bool Before(const Kept& a, const Kept& b) {
    return a.line != b.line ? a.line < b.line : a.order < b.order;
  }

  const size_t max_kept_;
  uint64_t next_order_ = 0;
  uint64_t more_ = 0;
  // A heap whose top is the last of the kept findings.
  std::vector<Kept> kept_;
};

}  // namespace wmtool

#endif  // TOOLS_WATERMARK_LINT_FINDING_LIST_H_
