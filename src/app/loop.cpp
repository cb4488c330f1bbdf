// The interactive loop: frames, pacing, events, keys and mouse gestures. Keys are first
// mapped to a small action (keys.h), then the action is applied, so the repaint is written
// once. A model with long work prepares each new view on the Preparer's worker while the
// loop goes on reading events; everything else runs on the loop's thread.
#include "app/loop.h"

#include <algorithm>

#include "app/colour_choice.h"
#include "app/keys.h"
#include "app/snapshot.h"
#include "app/title.h"

namespace {

// What a view change owes to the work it interrupts: a level still being resumed, or the
// follow-up of a preparation it made stale.
struct Owed {
  bool measure = false;
  int level = 0;
  // The level a change brings a paused picture back to: the highest of the model's own
  // and the one owed.
  int Level(int own) const { return std::max(own, level); }
};

void MeasureVisIter(Loop& loop, int visIter) {
  loop.state.visIter = visIter;
  loop.state.visLimit = loop.model.VisIterLimit();
}

// The Steps that follow at once, and the count the picture is then brought to (0 for
// none).
int StepsThenLevel(ViewModel& m, const FollowUp& f, bool paused) {
  using Then = FollowUp::Then;
  const bool running = !paused;
  if (f.then == Then::Step || (running && (f.then == Then::Continue || f.then == Then::Start)))
    m.Step();
  const bool toLevel = f.then == Then::Jump || f.then == Then::Start ||
                       (f.then == Then::Continue && paused);
  return toLevel ? f.level : 0;
}

// Starts the preparation of the model's view on the worker, for every count the follow-up
// and the catch-up need; the follow-up runs when it is done (FinishPreparation).
void StartPreparation(Loop& loop, const FollowUp& f) {
  ViewModel& m = loop.model;
  const int n = std::max({f.level, m.CurIter() + 1, loop.state.visIter,
                          f.measure ? m.VisIterLimit() : 0});
  loop.prep.Start(m, n, f);
}

// After a change of the view or of the pixels: the follow-up, at once, or for a model with
// long work once the worker has prepared it (the repaint then comes with it). Returns
// whether the caller draws now.
bool Bring(Loop& loop, const FollowUp& f) {
  ViewModel& m = loop.model;
  if (m.HasLongWork()) {
    StartPreparation(loop, f);
    return false;
  }
  if (f.measure) MeasureVisIter(loop, m.GetVisIter(m.VisIterLimit()));
  const int level = StepsThenLevel(m, f, loop.state.paused);
  if (level > m.CurIter()) m.Jump(level);
  return true;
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

// Applies an action to the model; returns whether the whole window is to be drawn.
bool ApplyToModel(Loop& loop, const KeyAction& a, const Owed& owed) {
  using Then = FollowUp::Then;
  ViewModel& m = loop.model;
  switch (a.act) {
    case Act::Restart:
      m.Clear();
      return Bring(loop, {Then::Step, owed.measure, 1});
    case Act::NextPalette:
      NextPaletteOrGradient(m);
      return true;
    case Act::NextColouring: {
      if (!NextColouringRestarts(m)) {
        NextColouring(m);
        return true;
      }
      // Back to the count in slices, as after a step back, not in a jump that holds the window.
      const int target = m.CurIter();
      m.Clear();
      NextColouring(m);
      return Bring(loop, {Then::Jump, owed.measure, target});
    }
    case Act::JumpAndOweFrame:
      m.Jump(m.CurIter() + 19);
      ++loop.state.pendingSteps;
      return false;
    case Act::StepBack: {
      // Held at 0: a negative target would leave the frames counting up to 0 first.
      const int target = std::max(m.CurIter() - a.iterations, 0);
      m.Clear();
      return Bring(loop, {Then::Jump, owed.measure, target});
    }
    case Act::Zoom: {
      const int level = owed.Level(m.CurIter());
      m.Zoom(a.x);
      return Bring(loop, {Then::Continue, true, level});
    }
    case Act::ZoomInAt:
    case Act::ZoomOutAt: {
      const int level = owed.Level(m.CurIter());
      ZoomAbout(loop, a.act == Act::ZoomInAt, a.iterations, static_cast<int>(a.y));
      return Bring(loop, {Then::Continue, true, level});
    }
    case Act::Pan:
      m.Pan(a.x, a.y);
      return Bring(loop, {Then::Continue, owed.measure, owed.Level(m.CatchUpIter())});
    case Act::PrintPlace:
      std::fprintf(loop.out, "%s\n", ViewCommandLine(m.Place()).c_str());
      std::fflush(loop.out);
      return false;
    case Act::SavePicture:
      SaveSnapshot(loop.screen, m, loop.out, stderr);
      return false;
    default:
      return false;
  }
}

// Applies an action on the loop's own state; false when the action is not one of those.
bool ApplyToLoop(Loop& loop, Act act) {
  LoopState& st = loop.state;
  switch (act) {
    case Act::Quit:
      st.quitRequested = true;
      return true;
    case Act::TogglePause:
      st.paused = !st.paused;
      return true;
    case Act::OweFrame:
      ++st.pendingSteps;
      return true;
    case Act::FewerSteps:
      if (st.stepsPerFrame != 1) --st.stepsPerFrame;
      return true;
    case Act::MoreSteps:
      ++st.stepsPerFrame;
      return true;
    case Act::Slower:
      loop.settings.frameRate = SlowerFrameRate(loop.settings.frameRate);
      return true;
    case Act::Faster:
      loop.settings.frameRate = FasterFrameRate(loop.settings.frameRate);
      return true;
    default:
      return false;
  }
}

// Applies an action, unless the model is busy: then a quit cancels the preparation, a
// view change makes it stale, actions on the loop's own state apply at once, and
// anything else (it would touch the model) waits in the queue.
void Dispatch(Loop& loop, const KeyAction& a, const SDL_Event* event) {
  Owed owed;
  // A level still being resumed is owed to the next view change; any other change of the
  // model's count ends the resumption.
  if (ChangesView(a.act)) {
    owed.level = loop.jumps.resumeTo;
    loop.jumps.resumeTo = 0;
  } else if (SetsCount(a.act)) {
    loop.jumps.resumeTo = 0;
  }
  if (Busy(loop)) {
    if (a.act == Act::Quit) loop.prep.Supersede();
    if (a.act == Act::Quit || LoopOnly(a.act)) {
      ApplyToLoop(loop, a.act);
      return;
    }
    if (!ChangesView(a.act)) {
      if (a.act != Act::None && event != nullptr) loop.queued.push_back(*event);
      return;
    }
    const FollowUp stale = loop.prep.Supersede();
    owed.measure = stale.measure;
    owed.level = owed.Level(stale.level);
  }
  if (ApplyToLoop(loop, a.act)) return;
  if (ApplyToModel(loop, a, owed)) loop.model.Draw(loop.screen);
}

// The follow-up of a finished preparation, then the events that waited for it, in order
// (one of them may start the next preparation; the rest then wait again). The way to a
// level is left to the passes, in slices (ResumeSlice).
void FinishPreparation(Loop& loop) {
  const Preparer::Outcome done = loop.prep.Collect();
  if (done.ready) {
    ViewModel& m = loop.model;
    if (done.followUp.measure) MeasureVisIter(loop, done.visIter);
    const int target = StepsThenLevel(m, done.followUp, loop.state.paused);
    loop.jumps.resumeTo = target > m.CurIter() ? target : 0;
    m.Draw(loop.screen);
  }
  RestartKeepUp(loop);
  std::vector<SDL_Event> events;
  events.swap(loop.queued);
  for (const SDL_Event& e : events) HandleEvent(loop, e);
}

// One slice of the way to resumeTo, then a repaint of what changed; a full repaint at
// the end.
void ResumeSlice(Loop& loop) {
  ViewModel& m = loop.model;
  if (SlicedJump(loop, loop.jumps.resumeTo, kJumpSliceSeconds) >= loop.jumps.resumeTo) {
    loop.jumps.resumeTo = 0;
    m.Draw(loop.screen);
  } else {
    m.ReDraw(loop.screen);
  }
}

bool FrameDue(const Loop& loop) {
  const LoopState& st = loop.state;
  return (loop.settings.benchmark && loop.model.CurIter() < loop.settings.iterLimit) ||
         (!st.paused && !Resting(loop)) || st.pendingSteps > 0;
}

CatchUp CatchUpOf(const LoopState& st) { return {st.visIter, st.visLimit, st.paused}; }

// The catch-up jump of one frame. On a model with long work it is sliced, so that events
// are read between slices; the following frames go on from there.
void CatchUpJump(Loop& loop) {
  ViewModel& m = loop.model;
  const int target = CatchUpTarget(CatchUpOf(loop.state), m.CurIter());
  if (target < 0) return;
  if (m.HasLongWork())
    SlicedJump(loop, target, kJumpSliceSeconds);
  else
    m.Jump(target);
}

void RunFrame(Loop& loop) {
  ViewModel& m = loop.model;
  LoopState& st = loop.state;
  const double frameStart = nowSeconds();
  const double frameClock = loop.clock();
  const double stepStart = nowSeconds();
  // A deep view's frames jump as far as their time allows instead of stepping.
  const bool keepUp = KeepsUp(loop);
  if (!keepUp && !StepSkipApplies(CatchUpOf(st), m.CurIter()))
    for (int i = 0; i < st.stepsPerFrame; ++i) m.Step();
  if (st.pendingSteps > 0) --st.pendingSteps;
  st.calcTime += nowSeconds() - stepStart;

  const double drawStart = nowSeconds();
  m.ReDraw(loop.screen);
  st.drawTime += nowSeconds() - drawStart;

  const double jumpStart = nowSeconds();
  if (keepUp)
    KeepUpJump(loop, frameClock);
  else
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
  TitleState& t = loop.title;
  const double now = nowSeconds();
  if (!t.show || (t.mark >= 0 && now - t.mark < kTitlePeriod)) return;
  t.mark = now;
  std::string text = CurrentTitle(loop);
  if (text != t.text) {
    t.text = std::move(text);
    SDL_WM_SetCaption(t.text.c_str(), nullptr);
  }
}

}  // namespace

bool Busy(const Loop& loop) { return loop.prep.Running(); }

std::string CurrentTitle(const Loop& loop) {
  if (Busy(loop)) {
    const LongWork& w = loop.prep.Work();
    return TitleText(loop.prep.Place(), 0, ModelKind::Deep, true, w.done, w.total);
  }
  return TitleText(loop.model);
}

void StartView(Loop& loop) {
  ViewModel& m = loop.model;
  const int count = loop.settings.startCount;
  if (m.HasLongWork()) {
    StartPreparation(loop, {FollowUp::Then::Start, true, count});
  } else if (count > 0) {
    m.Jump(count);
    m.Draw(loop.screen);
  }
}

void RunLoop(ViewModel& model, SDL_Surface*& screen, Settings& settings, double startTime) {
  Loop loop{model, screen, settings, LoopState{}, stdout};
  loop.state.frameMark = startTime;
  loop.title.show = !settings.benchmark;
  StartView(loop);
  do {
    RunPass(loop);
  } while (!loop.state.quitRequested);
  loop.prep.Supersede();
}

void RunPass(Loop& loop) {
  if (Busy(loop) && loop.prep.Finished()) FinishPreparation(loop);
  if (!Busy(loop) && loop.jumps.resumeTo > 0)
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
