// The pacing arithmetic of the interactive loop: the frame-rate steps of [ and ], the
// pacing sleep, and when a frame's catch-up after a zoom skips its Steps or jumps. Numbers
// only; no SDL, no model.
#pragma once

// ] never raises frameRate above this, so its integer truncation can never overflow.
inline constexpr float kMaxFrameRate = 1000.0f;
// GetVisIter's search limit; the step skip and catch-up jump only act below it.
inline constexpr int kVisIterLimit = 10000;

// The frame-rate steps of [ and ]: integer results; 0 (unpaced) never changes.
float SlowerFrameRate(float frameRate);
float FasterFrameRate(float frameRate);

// Milliseconds the pacing step sleeps when `elapsed` seconds have passed since the last
// pacing step: the rest of the period, a twentieth of it while paused, 0 once it is over.
int PacingSleepMs(float frameRate, double elapsed, bool paused);

// The catch-up after a zoom: the view's first escape count, the limit it was found below,
// and whether the picture is paused.
struct CatchUp {
  int visIter;
  int visLimit;
  bool paused;
};
// Whether the frame skips its Step calls because a catch-up jump is under way.
bool StepSkipApplies(const CatchUp& c, int curIter);
// The count the frame's catch-up jump goes to, or -1 for none.
int CatchUpTarget(const CatchUp& c, int curIter);
