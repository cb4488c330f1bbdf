// The pacing arithmetic.
#include "app/pacing.h"

#include <algorithm>

// Above 5 the rate is divided by 1.5 and rounded, so 30 steps through 20, 13, 9 and 6 to 4; from
// there it drops by 1 and stays at 1.
float SlowerFrameRate(float frameRate) {
  if (frameRate > 5) return static_cast<float>(static_cast<int>(frameRate / 1.5 + 0.5));
  if (frameRate > 1) return frameRate - 1;
  return frameRate;
}

float FasterFrameRate(float frameRate) {
  if (frameRate > 5)
    return std::min(kMaxFrameRate, static_cast<float>(static_cast<int>(frameRate * 1.5 + 0.5)));
  if (frameRate > 0) return frameRate + 1;
  return frameRate;
}

int PacingSleepMs(float frameRate, double elapsed, bool paused) {
  if (!(frameRate > 0)) return 0;
  const double period = 1.0 / frameRate;
  // A wall clock set back never turns into a sleep longer than one period.
  if (elapsed < 0) elapsed = 0;
  if (!(elapsed < period)) return 0;
  const double d = paused ? 20 : 1;
  return static_cast<int>((period - elapsed) * 1e6 / d / 1000);
}

bool StepSkipApplies(const CatchUp& c, int curIter) {
  return !c.paused && 16 < c.visIter && c.visIter < c.visLimit && curIter < c.visIter - 4;
}

int CatchUpTarget(const CatchUp& c, int curIter) {
  // With visIter 100, q is 12: jumps from 0 land on 12, 24 and so on to 96, then 100. Up to 7q a
  // jump adds q, and 8q cannot pass visIter.
  if (c.paused || !(8 < c.visIter && c.visIter < c.visLimit) || curIter >= c.visIter) return -1;
  const int q = c.visIter / 8;
  return 7 * q < curIter ? c.visIter : curIter + q;
}
