// Keeping up: how the frames of a model with long work (a deep view) fill the picture in.
// Each frame jumps as far as fits in its time, in slices sized from the ones before and
// painted in between, until the picture is finished by the rule -o uses; then the loop
// rests. The slice arithmetic is plain numbers; the rest drives the loop's model.
#pragma once

#include "app/finish_rule.h"

struct Loop;

// The slices of a frame aim at the frame's time, but never at less than kMinSliceSeconds:
// every slice restarts each active pixel's approximation steps, which costs about 8 ms at
// 640 x 480 on 15 threads, a quarter of a frame at 30 a second. Nor at more than
// kMaxSliceSeconds. A slice can run two or three times its aim where many pixels fall into
// doubt and are recomputed in the slower tiers, so the aim stays well below the quarter of
// a second that may pass between paints.
inline constexpr double kMinSliceSeconds = 0.07;
inline constexpr double kMaxSliceSeconds = 0.15;
// Slice lengths stay within these bounds (iterations).
inline constexpr int kMinSlice = 16;
inline constexpr int kMaxSlice = 1 << 24;

// The next slice after one of `length` iterations (at most `slice`) that took `took`
// seconds, aiming at `budget` seconds: the rate it ran at, or, where that rate fell from the
// one before (rate, updated here), lower again by as much, since iterations grow dearer over
// a few slices where pixels leave the approximation; never less than a quarter nor more than
// twice the slice. A jump cut short by its target never makes the slice longer.
int NextSlice(int slice, int length, double took, double budget, double& rate);

// What one slice of a frame aims at for the frame rate (0: unpaced, one slice a frame).
double SliceSeconds(float frameRate);

// The rule of the picture the frames are filling in; started afresh once a model with long
// work is ready after a change of the view or of its pixels.
struct KeepUp {
  FinishRule rule;
};

// Jumps at most one slice towards target; the slice adapts so that one takes about
// `budget` seconds. Returns the count reached.
int SlicedJump(Loop& loop, int target, double budget);
// Starts the rule afresh for the model's picture as it is now.
void RestartKeepUp(Loop& loop);
// Whether the frames keep up: a model with long work, running, its picture not finished.
bool KeepsUp(const Loop& loop);
// Whether a running picture of a model with long work is finished: no frame is due.
bool Resting(const Loop& loop);
// The frame's jumps, after its paint: slices towards the catch-up target and the rule's
// next count, painted in between, until the frame's time is used or the picture is done.
void KeepUpJump(Loop& loop, double frameStart);  // frameStart: loop.clock() at its start
