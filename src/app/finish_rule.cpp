// FinishRule: the doubling counts and the test at each.
#include "app/finish_rule.h"

#include <algorithm>

FinishRule::FinishRule(long long pixels, int last, int floor)
    : pixels_(pixels),
      last_(std::max(last, 1)),
      floor_(floor),
      next_(std::min(kFirstRenderCount, last_)) {}

bool FinishRule::Record(long long active) {
  if (finished_) return true;
  const bool noneEscaped = before_ == active && active < pixels_;
  before_ = active;
  finished_ = next_ >= last_ || active == 0 || (next_ >= floor_ && noneEscaped);
  // Doubled in long: a count from -l may lie anywhere up to INT_MAX.
  if (!finished_) next_ = static_cast<int>(std::min<long>(last_, 2L * next_));
  return finished_;
}

void FinishRule::SkipTo(int count) {
  while (!finished_ && next_ <= count && next_ < last_)
    next_ = static_cast<int>(std::min<long>(last_, 2L * next_));
}
