// The interactive loop (also the -b benchmark): loop state, one pass, the key handler
// with the navigation keys, and the pacing arithmetic. Runs on the main thread only.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <functional>

#include "app/clock.h"
#include "app/options.h"
#include "model/mandel_model.h"

// ] never raises frameRate above this, so its integer truncation can never overflow.
inline constexpr float kMaxFrameRate = 1000.0f;
// GetVisIter's search limit; the step skip and catch-up jump only act below it.
inline constexpr int kVisIterLimit = 10000;

struct LoopState {
  int stepsPerFrame = 1;  // Step calls per frame; never below 1
  int pendingSteps = 0;   // frames owed while paused
  bool paused = false;
  int visIter = 0;       // first escape count of the view after the last zoom key
  double drawTime = 0;   // cumulative seconds in the frames' ReDraw
  double calcTime = 0;   // ... in the frames' Step calls
  double jumpTime = 0;   // ... in the frames' catch-up phase
  double miscTime = 0;   // ... between frames
  double frameMark = 0;  // clock at the end of the previous frame
  double paceMark = 0;   // clock at the end of the previous pacing step
  bool quitRequested = false;
};

// Everything one pass works on. The model, surface and settings belong to SDL_main;
// frameRate in the settings is changed by the keys.
struct Loop {
  MandelModel<long double>& model;
  SDL_Surface*& screen;
  Settings& settings;
  LoopState state;
  FILE* out = stdout;  // the -b progress line
  // The pacing step's millisecond sleep; tests that drive many passes record it instead.
  std::function<void(int ms)> sleep = SleepMilliseconds;
};

// Runs passes until quit (q, Escape, the close request, or iterLimit in -b mode).
// startTime is the clock reading from just after SDL's start-up: the first frame mark.
void RunLoop(MandelModel<long double>& model, SDL_Surface*& screen, Settings& settings,
             double startTime);

// One pass: a frame if one is due, the end of pass (pacing or the -b end test), then
// every queued event.
void RunPass(Loop& loop);

// Handles one event: a key press or the window's close request; the rest are dropped.
void HandleEvent(Loop& loop, const SDL_Event& event);
// Handles one key press with its modifier state; keys without a meaning are ignored.
void HandleKey(Loop& loop, SDLKey sym, SDLMod mod);

// The frame-rate steps of [ and ]: integer results; 0 (unpaced) never changes.
float SlowerFrameRate(float frameRate);
float FasterFrameRate(float frameRate);

// Milliseconds the pacing step sleeps when `elapsed` seconds have passed since the last
// pacing step: the rest of the period, a twentieth of it while paused, 0 once it is over.
int PacingSleepMs(float frameRate, double elapsed, bool paused);

// Whether the frame skips its Step calls because a catch-up jump is under way.
bool StepSkipApplies(const LoopState& state, int curIter);
// The count the frame's catch-up jump goes to, or -1 for none.
int CatchUpTarget(const LoopState& state, int curIter);
