// Keeping up: the slices of a deep view's frames and the rule that ends them.
#include "app/keep_up.h"

#include <algorithm>

#include "app/loop.h"

int NextSlice(int slice, int length, double took, double budget, double& rate) {
  const double before = rate;
  rate = took > 0 ? length / took : 0;
  double want = took > 0 ? rate * budget : 2.0 * slice;
  if (before > 0 && rate > 0 && rate < before) want *= rate / before;
  // A jump cut short by its target says nothing of a longer one.
  if (length < slice) want = std::min<double>(want, slice);
  const double lo = std::max(kMinSlice, slice / 4);
  const double hi = std::min(kMaxSlice, 2 * std::min(slice, kMaxSlice / 2));
  return static_cast<int>(std::clamp(want, lo, hi));
}

double SliceSeconds(float frameRate) {
  if (!(frameRate > 0)) return kJumpSliceSeconds;
  return std::clamp(1.0 / frameRate, kMinSliceSeconds, kMaxSliceSeconds);
}

int SlicedJump(Loop& loop, int target, double budget) {
  ViewModel& m = loop.model;
  int& slice = loop.jumps.slice;
  const int from = m.CurIter();
  const int length = static_cast<int>(std::min<long>(target - from, slice));
  const double start = loop.clock();
  m.Jump(from + length);
  slice = NextSlice(slice, length, loop.clock() - start, budget, loop.jumps.rate);
  return from + length;
}

void RestartKeepUp(Loop& loop) {
  const long long pixels = static_cast<long long>(loop.screen->w) * loop.screen->h;
  loop.keepUp.rule = FinishRule(pixels, kMaxAutoCount, loop.model.CatchUpIter());
}

namespace {

int CatchUpOf(const Loop& loop) {
  const LoopState& st = loop.state;
  return CatchUpTarget({st.visIter, st.visLimit, st.paused}, loop.model.CurIter());
}

// At or past the rule's next count (the picture painted since), the rule looks.
void Look(Loop& loop) {
  FinishRule& rule = loop.keepUp.rule;
  const int cur = loop.model.CurIter();
  if (rule.Finished() || cur < rule.Next()) return;
  rule.Record(loop.model.ActivePixels());
  rule.SkipTo(cur);
}

}  // namespace

bool KeepsUp(const Loop& loop) {
  if (!loop.model.HasLongWork() || loop.state.paused || loop.settings.benchmark) return false;
  return !loop.keepUp.rule.Finished() || CatchUpOf(loop) >= 0;
}

bool Resting(const Loop& loop) {
  return loop.model.HasLongWork() && !loop.state.paused && !loop.settings.benchmark &&
         !KeepsUp(loop);
}

void KeepUpJump(Loop& loop, double frameStart) {
  ViewModel& m = loop.model;
  const FinishRule& rule = loop.keepUp.rule;
  const float rate = loop.settings.frameRate;
  const double budget = SliceSeconds(rate);
  const double period = rate > 0 ? 1.0 / rate : 0;
  for (;;) {
    Look(loop);
    const int catchUp = CatchUpOf(loop);
    if (rule.Finished() && catchUp < 0) return;
    int target = rule.Finished() ? catchUp : rule.Next();
    if (catchUp >= 0) target = std::min(target, catchUp);
    SlicedJump(loop, target, budget);
    // Another slice only where it fits in what is left of the frame's time.
    if (loop.clock() - frameStart + budget > period) return;
    m.ReDraw(loop.screen);
  }
}
