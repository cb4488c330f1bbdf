// The interactive loop: frames, pacing, events, keys and mouse gestures. Keys are first
// mapped to a small action, then the action is applied, so the repaint is written once.
// A model with long work prepares each new view on a worker thread while the loop goes on
// reading events; everything else runs on the loop's thread.
#include "app/loop.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "app/clock.h"
#include "app/png_io.h"
#include "app/title.h"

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
  Zoom,       // by the factor x
  Pan,        // by the fractions x, y
  ZoomInAt,   // by 2 about the pixel (iterations, y): the point there stays there
  ZoomOutAt,  // by 2 about the pixel (iterations, y)
  PrintPlace,
  SavePicture,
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
    case SDLK_p:
      return {Act::PrintPlace};
    case SDLK_s:
      return {Act::SavePicture};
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

void MeasureVisIter(Loop& loop, int visIter) {
  loop.state.visIter = visIter;
  loop.state.visLimit = loop.model.VisIterLimit();
}

// Starts the model's preparation of its view on the worker; the continuation runs when
// it is done (FinishPreparation).
void StartPreparation(Loop& loop, bool measure, int level, int jumpTo,
                      Preparation::Then then = Preparation::Then::Continue) {
  Preparation& p = loop.prep;
  ViewModel& m = loop.model;
  p.then = then;
  p.measure = measure;
  p.level = level;
  p.jumpTo = jumpTo;
  p.place = m.Place();
  p.ready = false;
  p.visIter = 0;
  p.failure = nullptr;
  p.finished = false;
  p.work = std::make_unique<DeepWork>();
  const int limit = m.VisIterLimit();
  // Enough for every count the continuation and the catch-up need.
  const int n = std::max({level, jumpTo, m.CurIter() + 1, loop.state.visIter, measure ? limit : 0});
  p.thread = std::thread([&p, &m, n, limit, measure] {
    try {
      p.ready = m.Prepare(n, p.work.get());
      if (p.ready && measure && !p.work->cancel) p.visIter = m.GetVisIter(limit);
      if (p.work->cancel) p.ready = false;
    } catch (...) {
      p.failure = std::current_exception();
    }
    p.finished = true;
  });
}

// After a change of the view or of the pixels: visIter measured if asked, then `then`
// (after a view change, Continue). A model with long work is prepared on the worker
// first, and the repaint comes when it is ready; otherwise everything happens at once.
// Returns whether the caller draws now.
bool BringForward(Loop& loop, Preparation::Then then, int level, bool measure) {
  ViewModel& m = loop.model;
  if (m.HasLongWork()) {
    StartPreparation(loop, measure, level, 0, then);
    return false;
  }
  if (measure) MeasureVisIter(loop, m.GetVisIter(m.VisIterLimit()));
  switch (then) {
    case Preparation::Then::Continue:
      ContinueAfterViewChange(loop, level);
      break;
    case Preparation::Then::Step:
      m.Step();
      break;
    case Preparation::Then::Jump:
      m.Jump(level);
      break;
  }
  return true;
}

// The level a view change brings a paused picture back to, and whether it measures
// visIter, taking over those of a preparation that it made stale.
struct Carried {
  bool measure = false;
  int level = 0;
};

Carried Supersede(Loop& loop) {
  Carried c;
  if (!loop.prep.Running()) return c;
  loop.prep.Stop();
  c.measure = loop.prep.measure;
  c.level = std::max(loop.prep.level, loop.prep.jumpTo);
  return c;
}

// Zooms by 2 about a pixel so that the point under it stays under it exactly: in, zoom
// about the centre and then pan by the pixel's offset in new pixels; out, pan by minus
// the offset in old pixels and then zoom. Both pans are whole pixels, so work is carried.
void ZoomAbout(Loop& loop, bool in, int px, int py) {
  ViewModel& m = loop.model;
  const int w = loop.screen->w, h = loop.screen->h;
  const int ox = px - w / 2, oy = py - h / 2;
  if (in) {
    m.Zoom(0.5f);
    m.Pan(PixelFraction(ox, w), PixelFraction(oy, h));
  } else {
    m.Pan(PixelFraction(-ox, w), PixelFraction(-oy, h));
    m.Zoom(2.0f);
  }
}

// The window as a PNG in the current directory, named for the local time (with -2, -3 ...
// when a picture of that second is there already); the name goes to out, a failure to
// stderr.
void SavePicture(Loop& loop) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "mandel-%Y%m%d-%H%M%S", &local);
  std::string name = std::string(stamp) + ".png";
  for (int i = 2; std::filesystem::exists(name); ++i)
    name = std::string(stamp) + "-" + std::to_string(i) + ".png";
  std::string error;
  if (WritePng(name, loop.screen, ViewCommandLine(loop.model.Place()), loop.model.CurIter(),
               loop.model.ColorID(), error)) {
    std::fprintf(loop.out, "%s\n", name.c_str());
    std::fflush(loop.out);
  } else {
    std::fprintf(stderr, "mandel: %s\n", error.c_str());
  }
}

// Applies one action; returns whether the whole window is to be drawn afterwards.
bool Apply(Loop& loop, const KeyAction& a, const Carried& carried) {
  ViewModel& m = loop.model;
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
      return BringForward(loop, Preparation::Then::Step, 1, carried.measure);
    case Act::NextPalette:
      if (m.PaletteCount() > 0) m.SetColorID((m.ColorID() + 1) % m.PaletteCount());
      return true;
    case Act::OweFrame:
      ++st.pendingSteps;
      return false;
    case Act::JumpAndOweFrame:
      m.Jump(m.CurIter() + 19);
      ++st.pendingSteps;
      return false;
    case Act::StepBack: {
      // Held at 0: a negative target would leave the frames counting up to 0 first.
      const int target = std::max(m.CurIter() - a.iterations, 0);
      m.Clear();
      return BringForward(loop, Preparation::Then::Jump, target, carried.measure);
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
      const int savedIter = std::max(m.CurIter(), carried.level);
      m.Zoom(a.x);
      return BringForward(loop, Preparation::Then::Continue, savedIter, true);
    }
    case Act::ZoomInAt:
    case Act::ZoomOutAt: {
      const int savedIter = std::max(m.CurIter(), carried.level);
      ZoomAbout(loop, a.act == Act::ZoomInAt, a.iterations, static_cast<int>(a.y));
      return BringForward(loop, Preparation::Then::Continue, savedIter, true);
    }
    case Act::Pan:
      m.Pan(a.x, a.y);
      return BringForward(loop, Preparation::Then::Continue,
                          std::max(m.CatchUpIter(), carried.level), carried.measure);
    case Act::PrintPlace:
      std::fprintf(loop.out, "%s\n", ViewCommandLine(m.Place()).c_str());
      std::fflush(loop.out);
      return false;
    case Act::SavePicture:
      SavePicture(loop);
      return false;
  }
  return false;
}

bool ChangesView(Act act) {
  return act == Act::Zoom || act == Act::Pan || act == Act::ZoomInAt || act == Act::ZoomOutAt;
}

// Actions on the loop's own state, which may be applied while the model is busy.
bool LoopOnly(Act act) {
  return act == Act::TogglePause || act == Act::OweFrame || act == Act::FewerSteps ||
         act == Act::MoreSteps || act == Act::Slower || act == Act::Faster;
}

// Applies an action, unless the model is busy: then a quit cancels the preparation, a
// view change makes it stale, actions on the loop's own state apply at once, and
// anything else (it would touch the model) waits in the queue.
void Dispatch(Loop& loop, const KeyAction& a, const SDL_Event* event) {
  Carried carried;
  // A level still being resumed is the level the next view change comes back to; any
  // other change of the model's count ends the resumption.
  if (ChangesView(a.act)) {
    carried.level = loop.resumeTo;
    loop.resumeTo = 0;
  } else if (a.act == Act::Restart || a.act == Act::StepBack || a.act == Act::JumpAndOweFrame) {
    loop.resumeTo = 0;
  }
  if (Busy(loop)) {
    if (a.act == Act::Quit) {
      loop.prep.Stop();
      loop.state.quitRequested = true;
      return;
    }
    if (LoopOnly(a.act)) {
      Apply(loop, a, carried);
      return;
    }
    if (!ChangesView(a.act)) {
      if (a.act != Act::None && event != nullptr) loop.queued.push_back(*event);
      return;
    }
    const Carried stale = Supersede(loop);
    carried.measure = stale.measure;
    carried.level = std::max(carried.level, stale.level);
  }
  if (Apply(loop, a, carried)) loop.model.Draw(loop.screen);
}

// The continuation of a finished preparation, then the events that waited for it, in
// order (one of them may start the next preparation; the rest then wait again).
void FinishPreparation(Loop& loop) {
  Preparation& p = loop.prep;
  p.thread.join();
  if (p.failure) std::rethrow_exception(p.failure);
  if (p.ready) {
    if (p.measure) MeasureVisIter(loop, p.visIter);
    // Jumps to a level are left to the passes, in slices (ResumeSlice).
    int target = 0;
    if (p.then == Preparation::Then::Jump ||
        (p.then == Preparation::Then::Continue && loop.state.paused))
      target = p.level;
    else
      loop.model.Step();
    if (p.jumpTo > 0) target = p.jumpTo;
    loop.resumeTo = target > loop.model.CurIter() ? target : 0;
    loop.model.Draw(loop.screen);
  }
  std::vector<SDL_Event> events;
  events.swap(loop.queued);
  for (const SDL_Event& e : events) HandleEvent(loop, e);
}

// Jumps at most jumpSlice towards target; the slice adapts to the time a jump takes, so
// that one takes about kJumpSliceSeconds. Returns the count reached.
int SlicedJump(Loop& loop, int target) {
  ViewModel& m = loop.model;
  const int from = m.CurIter();
  target = from + std::min(target - from, loop.jumpSlice);
  const double start = nowSeconds();
  m.Jump(target);
  const double took = nowSeconds() - start;
  if (took < kJumpSliceSeconds / 2 && target - from == loop.jumpSlice)
    loop.jumpSlice = std::min(loop.jumpSlice * 2, 1 << 24);
  else if (took > kJumpSliceSeconds * 2)
    loop.jumpSlice = std::max(loop.jumpSlice / 2, 16);
  return target;
}

// One slice of the way to resumeTo, then a repaint of what changed; a full repaint at
// the end.
void ResumeSlice(Loop& loop) {
  ViewModel& m = loop.model;
  if (SlicedJump(loop, loop.resumeTo) >= loop.resumeTo) {
    loop.resumeTo = 0;
    m.Draw(loop.screen);
  } else {
    m.ReDraw(loop.screen);
  }
}

bool FrameDue(const Loop& loop) {
  const LoopState& st = loop.state;
  return (loop.settings.benchmark && loop.model.CurIter() < loop.settings.iterLimit) ||
         !st.paused || st.pendingSteps > 0;
}

// The catch-up jump of one frame. On a model with long work it is sliced, so that events
// are read between slices; the following frames go on from there.
void CatchUpJump(Loop& loop) {
  ViewModel& m = loop.model;
  int target = CatchUpTarget(loop.state, m.CurIter());
  if (target < 0) return;
  if (m.HasLongWork())
    SlicedJump(loop, target);
  else
    m.Jump(target);
}

void RunFrame(Loop& loop) {
  ViewModel& m = loop.model;
  LoopState& st = loop.state;
  const double frameStart = nowSeconds();
  const double stepStart = nowSeconds();
  if (!StepSkipApplies(st, m.CurIter()))
    for (int i = 0; i < st.stepsPerFrame; ++i) m.Step();
  if (st.pendingSteps > 0) --st.pendingSteps;
  st.calcTime += nowSeconds() - stepStart;

  const double drawStart = nowSeconds();
  m.ReDraw(loop.screen);
  st.drawTime += nowSeconds() - drawStart;

  const double jumpStart = nowSeconds();
  CatchUpJump(loop);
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
    st.quitRequested = loop.model.CurIter() >= loop.settings.iterLimit;
    return;
  }
  if (loop.settings.frameRate != 0) {
    // While the model is busy, events are read as often as while paused.
    loop.sleep(PacingSleepMs(loop.settings.frameRate, nowSeconds() - st.paceMark,
                             st.paused || Busy(loop)));
    st.paceMark = nowSeconds();
  }
  st.quitRequested = false;
}

void UpdateTitle(Loop& loop) {
  const double now = nowSeconds();
  if (!loop.showTitle || (loop.titleMark >= 0 && now - loop.titleMark < kTitlePeriod)) return;
  loop.titleMark = now;
  std::string title = CurrentTitle(loop);
  if (title != loop.title) {
    loop.title = std::move(title);
    SDL_WM_SetCaption(loop.title.c_str(), nullptr);
  }
}

}  // namespace

void Preparation::Stop() {
  if (!thread.joinable()) return;
  if (work) work->cancel = true;
  thread.join();
  ready = false;
}

bool Busy(const Loop& loop) { return loop.prep.Running(); }

std::string CurrentTitle(const Loop& loop) {
  if (Busy(loop)) {
    const DeepWork& w = *loop.prep.work;
    return TitleText(loop.prep.place, 0, ModelKind::Deep, true, w.done, w.total);
  }
  return TitleText(loop.model.Place(), loop.model.CurIter(), loop.model.Kind(), false, 0, 0);
}

void StartView(Loop& loop) {
  ViewModel& m = loop.model;
  const int count = loop.settings.startCount;
  if (m.HasLongWork()) {
    StartPreparation(loop, true, 0, count);
  } else if (count > 0) {
    m.Jump(count);
    m.Draw(loop.screen);
  }
}

void RunLoop(ViewModel& model, SDL_Surface*& screen, Settings& settings, double startTime) {
  Loop loop{model, screen, settings, LoopState{}, stdout};
  loop.state.frameMark = startTime;
  loop.showTitle = !settings.benchmark;
  StartView(loop);
  do {
    RunPass(loop);
  } while (!loop.state.quitRequested);
  loop.prep.Stop();
}

void RunPass(Loop& loop) {
  if (Busy(loop) && loop.prep.finished) FinishPreparation(loop);
  if (!Busy(loop) && loop.resumeTo > 0)
    ResumeSlice(loop);
  else if (!Busy(loop) && FrameDue(loop))
    RunFrame(loop);
  EndPass(loop);
  UpdateTitle(loop);
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(loop, event);
  ApplyDrag(loop);
}

void HandleEvent(Loop& loop, const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      ApplyDrag(loop);
      Dispatch(loop, ActionFor(event.key.keysym.sym, event.key.keysym.mod), &event);
      return;
    case SDL_QUIT:
      Dispatch(loop, {Act::Quit}, &event);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
      const MouseAction m = OnMouseEvent(loop.mouse, event);
      if (m.kind == MouseAction::Kind::None) return;
      ApplyDrag(loop);
      const Act act = m.kind == MouseAction::Kind::ZoomIn ? Act::ZoomInAt : Act::ZoomOutAt;
      Dispatch(loop, {act, m.x, 0.0f, static_cast<float>(m.y)}, &event);
      return;
    }
    default:
      return;
  }
}

void ApplyDrag(Loop& loop) {
  int dx, dy;
  TakeDragPan(loop.mouse, dx, dy);
  if (dx == 0 && dy == 0) return;
  Dispatch(loop,
           {Act::Pan, 0, PixelFraction(dx, loop.screen->w), PixelFraction(dy, loop.screen->h)},
           nullptr);
}

void HandleKey(Loop& loop, SDLKey sym, SDLMod mod) {
  SDL_Event e{};
  e.type = e.key.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  Dispatch(loop, ActionFor(sym, mod), &e);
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
  return !state.paused && 16 < state.visIter && state.visIter < state.visLimit &&
         curIter < state.visIter - 4;
}

int CatchUpTarget(const LoopState& state, int curIter) {
  if (state.paused || !(8 < state.visIter && state.visIter < state.visLimit) ||
      curIter >= state.visIter)
    return -1;
  const int q = state.visIter / 8;
  return 7 * q < curIter ? state.visIter : curIter + q;
}
