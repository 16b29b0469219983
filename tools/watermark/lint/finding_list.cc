/*
 * Keeps findings in a heap ordered by Before (line, then order) whose top is the finding that
 * sorts last. When the list is full, a new finding that sorts earlier replaces that top. Take
 * sorts the heap ascending and empties it.
 */
#include "tools/watermark/lint/finding_list.h"

#include <algorithm>
#include <utility>

namespace wmtool {

void FindingList::AddAt(int64_t line, uint64_t order, std::string message) {
  Kept finding{line, order, std::move(message)};
  if (kept_.size() < max_kept_) {
    kept_.push_back(std::move(finding));
    std::push_heap(kept_.begin(), kept_.end(), Before);
    return;
  }
  // Once the list is full, either the new finding or the top is dropped, so one finding is counted
  // before the choice is made.
  ++more_;
  // With max_kept 0 the heap stays empty, so every finding is only counted.
  if (kept_.empty() || !Before(finding, kept_.front())) return;
  // The new finding comes before the last kept one, which gives way.
  std::pop_heap(kept_.begin(), kept_.end(), Before);
  kept_.back() = std::move(finding);
  std::push_heap(kept_.begin(), kept_.end(), Before);
}

bool FindingList::WouldKeep(int64_t line) const {
  return kept_.size() < max_kept_ ||
         (!kept_.empty() && line < kept_.front().line);
}

std::vector<LintFinding> FindingList::Take(uint64_t* more) {
  std::sort_heap(kept_.begin(), kept_.end(), Before);
  std::vector<LintFinding> out;
  out.reserve(kept_.size());
  for (Kept& k : kept_) out.push_back({k.line, std::move(k.message)});
  kept_.clear();
  if (more != nullptr) *more = more_;
  more_ = 0;
  return out;
}

}  // namespace wmtool
