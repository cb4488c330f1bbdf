// The interactive loop: frames, pacing, events and keys. Keys are first mapped to a
// small action, then the action is applied, so the repaint is written once.
#include "app/loop.h"

#include <algorithm>

#include "app/clock.h"

namespace {

enum class Act {
  None,
  Quit,
  TogglePause,
  Restart,  // Clear, then one Step
  NextPalette,
  OweFrame,         // one more frame while paused
  JumpAndOweFrame,  // 19 iterations at once, then one more frame
  StepBack,         // back by `iterations`
  FewerSteps,
  MoreSteps,
  Slower,
  Faster,
  Zoom,  // by the factor x
  Pan,   // by the fractions x, y
};

struct KeyAction {
  Act act = Act::None;
  int iterations = 0;
  float x = 0;
  float y = 0;
};

// Only Shift (either key) and Ctrl (either key) are ever looked at.
KeyAction ActionFor(SDLKey sym, SDLMod mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_q:
      return {Act::Quit};
    case SDLK_SPACE:
      return {Act::TogglePause};
    case SDLK_BACKSPACE:
      return {Act::Restart};
    case SDLK_c:
      return {Act::NextPalette};
    case SDLK_PERIOD:
      return {ctrl ? Act::JumpAndOweFrame : Act::OweFrame};
    case SDLK_COMMA:
      return {Act::StepBack, ctrl ? (shift ? 100 : 20) : (shift ? 5 : 1)};
    case SDLK_LEFTBRACKET:
      return {shift ? Act::FewerSteps : Act::Slower};
    case SDLK_RIGHTBRACKET:
      return {shift ? Act::MoreSteps : Act::Faster};
    case SDLK_MINUS:
      return {Act::Zoom, 0, 2.0f};
    case SDLK_EQUALS:
      return {Act::Zoom, 0, 0.5f};
    case SDLK_UP:
      return {Act::Pan, 0, 0.0f, -0.125f};
    case SDLK_DOWN:
      return {Act::Pan, 0, 0.0f, 0.125f};
    case SDLK_RIGHT:
      return {Act::Pan, 0, 0.125f, 0.0f};
    case SDLK_LEFT:
      return {Act::Pan, 0, -0.125f, 0.0f};
    default:
      return {};
  }
}

// After a view change: a paused picture is brought back to the level it had, a running
// one gets one Step so that the new pixels show at once.
void ContinueAfterViewChange(Loop& loop, int level) {
  if (loop.state.paused)
    loop.model.Jump(level);
  else
    loop.model.Step();
}

// Applies one action; returns whether the whole window is to be drawn afterwards.
bool Apply(Loop& loop, const KeyAction& a) {
  MandelModel<long double>& m = loop.model;
  LoopState& st = loop.state;
  switch (a.act) {
    case Act::None:
      return false;
    case Act::Quit:
      st.quitRequested = true;
      return false;
    case Act::TogglePause:
      st.paused = !st.paused;
      return false;
    case Act::Restart:
      m.Clear();
      m.Step();
      return true;
    case Act::NextPalette:
      m.colorID = (m.colorID + 1) % m.paletteCount;
      m.colorFunc = m.palettes[m.colorID];
      return true;
    case Act::OweFrame:
      ++st.pendingSteps;
      return false;
    case Act::JumpAndOweFrame:
      m.Jump(m.curIter + 19);
      ++st.pendingSteps;
      return false;
    case Act::StepBack: {
      // Held at 0: a negative target would leave the frames counting up to 0 first.
      const int target = std::max(m.curIter - a.iterations, 0);
      m.Clear();
      m.Jump(target);
      return true;
    }
    case Act::FewerSteps:
      if (st.stepsPerFrame != 1) --st.stepsPerFrame;
      return false;
    case Act::MoreSteps:
      ++st.stepsPerFrame;
      return false;
    case Act::Slower:
      loop.settings.frameRate = SlowerFrameRate(loop.settings.frameRate);
      return false;
    case Act::Faster:
      loop.settings.frameRate = FasterFrameRate(loop.settings.frameRate);
      return false;
    case Act::Zoom: {
      const int savedIter = m.curIter;
      m.Zoom(a.x);
      st.visIter = m.GetVisIter(kVisIterLimit);
      ContinueAfterViewChange(loop, savedIter);
      return true;
    }
    case Act::Pan:
      m.Pan(a.x, a.y);
      ContinueAfterViewChange(loop, m.catchUpIter);
      return true;
  }
  return false;
}

bool FrameDue(const Loop& loop) {
  const LoopState& st = loop.state;
  return (loop.settings.benchmark && loop.model.curIter < loop.settings.iterLimit) || !st.paused ||
         st.pendingSteps > 0;
}

void RunFrame(Loop& loop) {
  MandelModel<long double>& m = loop.model;
  LoopState& st = loop.state;
  const double frameStart = nowSeconds();
  const double stepStart = nowSeconds();
  if (!StepSkipApplies(st, m.curIter))
    for (int i = 0; i < st.stepsPerFrame; ++i) m.Step();
  if (st.pendingSteps > 0) --st.pendingSteps;
  st.calcTime += nowSeconds() - stepStart;

  const double drawStart = nowSeconds();
  m.ReDraw(loop.screen);
  st.drawTime += nowSeconds() - drawStart;

  const double jumpStart = nowSeconds();
  const int target = CatchUpTarget(st, m.curIter);
  if (target >= 0) m.Jump(target);
  st.miscTime += frameStart - st.frameMark;
  const double frameEnd = nowSeconds();
  st.jumpTime += frameEnd - jumpStart;
  st.frameMark = frameEnd;

  if (loop.settings.benchmark) {
    std::fprintf(loop.out, "\r%2.3f draw, %2.3f calc, %2.3f jump, %2.3f sec misc", st.drawTime,
                 st.calcTime, st.jumpTime, st.miscTime);
    // A pipe or a file sees each line as it comes.
    std::fflush(loop.out);
  }
}

void EndPass(Loop& loop) {
  LoopState& st = loop.state;
  if (loop.settings.benchmark) {
    st.quitRequested = loop.model.curIter >= loop.settings.iterLimit;
    return;
  }
  if (loop.settings.frameRate != 0) {
    loop.sleep(PacingSleepMs(loop.settings.frameRate, nowSeconds() - st.paceMark, st.paused));
    st.paceMark = nowSeconds();
  }
  st.quitRequested = false;
}

}  // namespace

void RunLoop(MandelModel<long double>& model, SDL_Surface*& screen, Settings& settings,
             double startTime) {
  Loop loop{model, screen, settings, LoopState{}, stdout};
  loop.state.frameMark = startTime;
  do {
    RunPass(loop);
  } while (!loop.state.quitRequested);
}

void RunPass(Loop& loop) {
  if (FrameDue(loop)) RunFrame(loop);
  EndPass(loop);
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(loop, event);
}

void HandleEvent(Loop& loop, const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN)
    HandleKey(loop, event.key.keysym.sym, event.key.keysym.mod);
  else if (event.type == SDL_QUIT)
    loop.state.quitRequested = true;
}

void HandleKey(Loop& loop, SDLKey sym, SDLMod mod) {
  if (Apply(loop, ActionFor(sym, mod))) loop.model.Draw(loop.screen);
}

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

bool StepSkipApplies(const LoopState& state, int curIter) {
  return !state.paused && 16 < state.visIter && state.visIter < kVisIterLimit &&
         curIter < state.visIter - 4;
}

int CatchUpTarget(const LoopState& state, int curIter) {
  if (state.paused || !(8 < state.visIter && state.visIter < kVisIterLimit) ||
      curIter >= state.visIter)
    return -1;
  const int q = state.visIter / 8;
  return 7 * q < curIter ? state.visIter : curIter + q;
}
