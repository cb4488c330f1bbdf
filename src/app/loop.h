// The interactive loop (also the -b benchmark): loop state, one pass, and the handling of
// keys and mouse gestures. Drives a ViewModel on the main thread; only a model's long
// preparation runs on the Preparer's worker meanwhile.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/keep_up.h"
#include "app/mouse.h"
#include "app/options.h"
#include "app/pacing.h"
#include "app/preparer.h"
#include "app/view_model.h"

struct LoopState {
  int stepsPerFrame = 1;  // Step calls per frame; never below 1
  int pendingSteps = 0;   // frames owed while paused
  bool paused = false;
  int visIter = 0;               // first escape count of the view after the last zoom key
  int visLimit = kVisIterLimit;  // the search limit visIter was found below
  double drawTime = 0;           // cumulative seconds in the frames' ReDraw
  double calcTime = 0;           // ... in the frames' Step calls
  double jumpTime = 0;           // ... in the frames' catch-up phase
  double miscTime = 0;           // ... between frames
  double frameMark = 0;          // clock at the end of the previous frame
  double paceMark = 0;           // clock at the end of the previous pacing step
  bool quitRequested = false;
};

// The window title, kept up to date at most every kTitlePeriod (off in -b: no cost there).
struct TitleState {
  bool show = false;
  double mark = -1;  // clock reading of the last update
  std::string text;  // the title last set
};

// Jumps on a model with long work, cut into slices that each take about
// kJumpSliceSeconds, painted in between.
struct JumpSlices {
  int slice = 256;   // the longest jump of one slice; adapts to the time slices take
  double rate = 0;   // iterations a second of the last slice; 0 before the first
  int resumeTo = 0;  // the count a picture is being brought back to; 0 for none
};

// Everything one pass works on. The model, surface and settings belong to SDL_main;
// frameRate in the settings is changed by the keys.
struct Loop {
  ViewModel& model;
  SDL_Surface*& screen;
  Settings& settings;
  LoopState state;
  FILE* out = stdout;  // the -b progress line, what `p` prints and the names `s` saves
  // The pacing step's millisecond sleep; tests that drive many passes record it instead.
  std::function<void(int ms)> sleep = SleepMilliseconds;
  // The clock the slices of long jumps are timed by; tests give one of their own.
  std::function<double()> clock = nowSeconds;
  TitleState title{};
  MouseState mouse{};
  Preparer prep{};
  std::vector<SDL_Event> queued{};  // events that came while the model was busy
  JumpSlices jumps{};
  KeepUp keepUp{};
};

// One slice of a jump on a model with long work aims at this many seconds.
inline constexpr double kJumpSliceSeconds = 0.1;
// The title changes at most this often (seconds).
inline constexpr double kTitlePeriod = 0.25;

// Runs passes until quit (q, Escape, the close request, or iterLimit in -b mode).
// startTime is the clock reading from just after SDL's start-up: the first frame mark.
void RunLoop(ViewModel& model, SDL_Surface*& screen, Settings& settings, double startTime);

// Before the first pass: a model with long work starts preparing its view (then measures
// visIter and goes to the start count); another jumps to the start count (from -l).
void StartView(Loop& loop);
// Whether the model is busy with a preparation (no frame is made meanwhile).
bool Busy(const Loop& loop);
// The window title for the loop's state as it stands.
std::string CurrentTitle(const Loop& loop);

// One pass: a frame if one is due, the end of pass (pacing or the -b end test), then
// every queued event.
void RunPass(Loop& loop);

// Handles one event: a key press, a mouse gesture or the window's close request; the rest
// are dropped. While the model is busy, quit requests cancel the preparation at once, view
// changes make it stale (cancelled, then applied) and other events wait in the queue.
void HandleEvent(Loop& loop, const SDL_Event& event);
// Applies the pan that a drag has accumulated, if any.
void ApplyDrag(Loop& loop);
// Handles one key press with its modifier state; keys without a meaning are ignored.
void HandleKey(Loop& loop, SDLKey sym, SDLMod mod);
