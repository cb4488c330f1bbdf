// The interactive loop (also the -b benchmark): loop state, one pass, the key and mouse
// handlers with the navigation keys, and the pacing arithmetic. Drives a ViewModel on the
// main thread; only a model's long preparation runs on a worker thread meanwhile.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/clock.h"
#include "app/mouse.h"
#include "app/options.h"
#include "app/view_model.h"

// ] never raises frameRate above this, so its integer truncation can never overflow.
inline constexpr float kMaxFrameRate = 1000.0f;
// GetVisIter's search limit; the step skip and catch-up jump only act below it.
inline constexpr int kVisIterLimit = 10000;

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

// A model's preparation running on a worker thread after a view change, and what the
// loop does with the model once it is ready. While it runs nobody else touches the model.
struct Preparation {
  Preparation() = default;
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;
  ~Preparation() { Stop(); }
  // Cancels the work and waits for the worker.
  void Stop();
  bool Running() const { return thread.joinable(); }

  std::thread thread;
  std::unique_ptr<DeepWork> work;
  std::atomic<bool> finished{false};
  std::exception_ptr failure;  // rethrown on the loop's thread
  bool ready = false;          // the preparation was not cancelled
  int visIter = 0;             // measured on the worker when `measure`
  // The continuation: measure visIter, then bring a paused picture back to `level` (a
  // running one gets one Step; after a restart, one Step whatever the state; after a step
  // back, back to `level`) or to `jumpTo` if it is above 0, and Draw. The way back to a
  // level is left to the passes (Loop::resumeTo).
  enum class Then { Continue, Step, Jump };
  Then then = Then::Continue;
  bool measure = false;
  int level = 0;
  int jumpTo = 0;
  ViewPlace place;  // the view's place, for the title while the model is busy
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
  // Whether the window title is kept up to date (off in -b: no cost in the benchmark).
  bool showTitle = false;
  double titleMark = -1;  // clock reading of the last title update
  std::string title{};    // the title last set
  MouseState mouse{};
  Preparation prep{};
  std::vector<SDL_Event> queued{};  // events that came while the model was busy
  // A catch-up jump on a model with long work goes at most this far in one frame; it
  // adapts so that one frame's jump takes about kJumpSliceSeconds.
  int jumpSlice = 256;
  // On a model with long work, the count a picture is being brought back to after a view
  // change (paused, a step back, a start count): reached in slices of jumpSlice, painted
  // in between, with no frame meanwhile; 0 for none.
  int resumeTo = 0;
};

// One frame's catch-up jump on a model with long work aims at this many seconds.
inline constexpr double kJumpSliceSeconds = 0.1;
// The title changes at most this often (seconds).
inline constexpr double kTitlePeriod = 0.25;

// Runs passes until quit (q, Escape, the close request, or iterLimit in -b mode).
// startTime is the clock reading from just after SDL's start-up: the first frame mark.
// Before the first pass, a model with long work starts preparing its view, and a start
// count (from -l) is jumped to.
void RunLoop(ViewModel& model, SDL_Surface*& screen, Settings& settings, double startTime);

// Before the first pass: the start-up view's preparation, visIter and start count.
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
