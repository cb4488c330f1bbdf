// The plan of a zoom movie: keyframes at every halving of the scale from the view out to
// scale 2, and the frames between them, 30 a second, on an exponential zoom. Numbers only.
#pragma once

#include <vector>

inline constexpr int kMovieFramesPerSecond = 30;
// The largest scale a movie starts from; a view must lie below it.
inline constexpr long double kMovieStartScale = 2;

struct MovieFrame {
  int inner;  // keyframe index of the finer keyframe around the frame (outer = inner + 1)
  double u;   // 0 at the outer keyframe, 1 at the inner one, linear in the log of the scale
};

struct MoviePlan {
  // scales[k]: keyframe k's; k = 0 is the view, each next one twice the one before, the
  // last exactly 2 (from a smaller step when the view's scale is not 2 over a power of 2).
  std::vector<long double> scales;
  // firstFrame[k]: the frame that shows keyframe k exactly; the last keyframe shows at
  // frame 0, the view at the last frame.
  std::vector<int> firstFrame;
  int framesPerHalving = kMovieFramesPerSecond;

  int Keyframes() const { return static_cast<int>(scales.size()); }
  int Frames() const { return firstFrame.empty() ? 0 : firstFrame[0] + 1; }
  // The keyframes around frame j (0 ... Frames() - 1) and where between them it lies.
  MovieFrame At(int j) const;
  // The scale frame j shows.
  long double ScaleAt(int j) const;
};

// The plan for a view of scale viewScale (above 0, below kMovieStartScale) lasting about
// `seconds` (0: one second per halving of the scale).
MoviePlan PlanMovie(long double viewScale, double seconds);
