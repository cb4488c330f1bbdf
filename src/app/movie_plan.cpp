// The movie's keyframe scales and frame timeline.
#include "app/movie_plan.h"

#include <algorithm>
#include <cmath>

MoviePlan PlanMovie(long double viewScale, double seconds) {
  MoviePlan p;
  for (int k = 0;; ++k) {
    const long double s = std::ldexp(viewScale, k);
    p.scales.push_back(std::min(s, kMovieStartScale));
    if (s >= kMovieStartScale) break;
  }
  const double halvings = static_cast<double>(std::log2(kMovieStartScale / viewScale));
  if (seconds > 0)
    p.framesPerHalving =
        std::max(1, static_cast<int>(std::lround(kMovieFramesPerSecond * seconds / halvings)));
  // Frames from each keyframe to the next finer one: a whole halving takes framesPerHalving,
  // the step to the top keyframe its share of one, at least one frame.
  const int k = p.Keyframes();
  p.firstFrame.assign(static_cast<std::size_t>(k), 0);
  for (int i = k - 2; i >= 0; --i) {
    const double ratio = static_cast<double>(std::log2(p.scales[i + 1] / p.scales[i]));
    const int frames = std::max(1, static_cast<int>(std::lround(p.framesPerHalving * ratio)));
    p.firstFrame[i] = p.firstFrame[i + 1] + frames;
  }
  return p;
}

MovieFrame MoviePlan::At(int j) const {
  // The segment from keyframe inner + 1 (at its first frame) to inner; the last frame is
  // the end of the last segment.
  if (Keyframes() < 2) return {0, 1};
  int inner = 0;
  while (inner + 2 < Keyframes() && j < firstFrame[inner + 1]) ++inner;
  const int from = firstFrame[inner + 1], to = firstFrame[inner];
  return {inner, static_cast<double>(j - from) / (to - from)};
}

long double MoviePlan::ScaleAt(int j) const {
  const MovieFrame f = At(j);
  if (Keyframes() < 2) return scales[0];
  const long double outer = scales[f.inner + 1], inner = scales[f.inner];
  if (f.u == 0) return outer;
  if (f.u == 1) return inner;
  return outer * std::pow(inner / outer, static_cast<long double>(f.u));
}
