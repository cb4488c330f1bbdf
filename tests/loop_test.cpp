// The interactive loop driven pass by pass and key by key on an 8x6 model under the dummy
// video driver: the key table, frames and pending steps, the step skip and catch-up jump,
// the navigation keys, the frame-rate steps and the pacing arithmetic; the mouse and `p`;
// and, on a stand-in model with long work, the preparation off the loop's thread.
#include "app/loop.h"
#include "app/model_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/clock.h"
#include "app/explorer.h"
#include "app/options.h"
#include "test_util.h"

namespace {

constexpr Uint32 kSentinel = 0xDEADBEEF;

std::vector<Uint32> Words(SDL_Surface* s) {
  const auto* p = static_cast<const Uint32*>(s->pixels);
  return std::vector<Uint32>(p, p + s->w * s->h);
}

// The model and the window show what a twin with the expected history shows once drawn.
template <typename Model>
void ExpectSameAsDrawnTwin(Model& m, Model& twin, SDL_Surface* screen) {
  const std::vector<Uint32> shown = Words(screen);
  twin.Draw(screen);
  EXPECT_TRUE(testutil::SamePixels(m, testutil::PictureOf(twin)));
  EXPECT_EQ(shown, Words(screen));
}

class LoopTest : public ::testing::Test {
 protected:
  static constexpr int kW = 8;
  static constexpr int kH = 6;

  void SetUp() override {
    screen = testutil::DummySurface(kW, kH);
    ASSERT_NE(screen, nullptr);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    // Unpaced, so that passes never sleep; the pacing has tests of its own.
    settings.frameRate = 0;
    loop.state.frameMark = nowSeconds();
  }

  static MandelModel<long double> Fresh() {
    return MandelModel<long double>(kW, kH, -0.5L, 0.0L, 2.5L * kW / kH, 2.5L);
  }

  void FillScreen() { std::fill_n(static_cast<Uint32*>(screen->pixels), kW * kH, kSentinel); }
  bool ScreenUntouched() const {
    const auto* p = static_cast<const Uint32*>(screen->pixels);
    return std::all_of(p, p + kW * kH, [](Uint32 w) { return w == kSentinel; });
  }
  bool ScreenAllPainted() const {
    const auto* p = static_cast<const Uint32*>(screen->pixels);
    return std::none_of(p, p + kW * kH, [](Uint32 w) { return w == kSentinel; });
  }

  void Key(SDLKey sym, int mod = KMOD_NONE) { HandleKey(loop, sym, static_cast<SDLMod>(mod)); }
  void PushKey(SDLKey sym, Uint8 type = SDL_KEYDOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
  }
  // curIter after each of n passes.
  std::vector<int> Passes(int n) {
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
      RunPass(loop);
      seen.push_back(model.curIter);
    }
    return seen;
  }

  MandelModel<long double> model = Fresh();
  SDL_Surface* screen = nullptr;
  Settings settings;
  LongDoubleView view{model};
  Loop loop{view, screen, settings, LoopState{}, stdout};
};

// ---- The key table, each row from the same running state at curIter 30.

enum class Same { kUnchecked, kFreshStepped, kFreshJumped };

// What a key leaves behind; the defaults are the starting state.
struct KeyOutcome {
  bool quit = false;
  bool paused = false;
  int pendingSteps = 0;
  int stepsPerFrame = 3;
  float frameRate = 30;
  int curIter = 30;
  int colorID = 0;
  bool drawn = false;
  Same pixels = Same::kUnchecked;  // like a fresh model after one Step / Jump(curIter)
};

struct KeyRow {
  const char* name;
  SDLKey sym;
  int mod;
  KeyOutcome expect;
};

const KeyRow kKeyRows[] = {
    {"escape", SDLK_ESCAPE, KMOD_NONE, {.quit = true}},
    {"escape_any_modifier", SDLK_ESCAPE, KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT, {.quit = true}},
    {"q", SDLK_q, KMOD_NONE, {.quit = true}},
    {"q_with_ctrl", SDLK_q, KMOD_LCTRL, {.quit = true}},
    {"space", SDLK_SPACE, KMOD_NONE, {.paused = true}},
    {"backspace",
     SDLK_BACKSPACE,
     KMOD_NONE,
     {.curIter = 1, .drawn = true, .pixels = Same::kFreshStepped}},
    {"c", SDLK_c, KMOD_NONE, {.colorID = 1, .drawn = true}},
    {"period", SDLK_PERIOD, KMOD_NONE, {.pendingSteps = 1}},
    {"shift_period", SDLK_PERIOD, KMOD_LSHIFT, {.pendingSteps = 1}},
    {"ctrl_period", SDLK_PERIOD, KMOD_LCTRL, {.pendingSteps = 1, .curIter = 49}},
    {"right_ctrl_period", SDLK_PERIOD, KMOD_RCTRL, {.pendingSteps = 1, .curIter = 49}},
    {"comma", SDLK_COMMA, KMOD_NONE, {.curIter = 29, .drawn = true, .pixels = Same::kFreshJumped}},
    {"shift_comma",
     SDLK_COMMA,
     KMOD_RSHIFT,
     {.curIter = 25, .drawn = true, .pixels = Same::kFreshJumped}},
    {"ctrl_comma",
     SDLK_COMMA,
     KMOD_LCTRL,
     {.curIter = 10, .drawn = true, .pixels = Same::kFreshJumped}},
    // 30 - 100 is held at 0.
    {"ctrl_shift_comma",
     SDLK_COMMA,
     KMOD_RCTRL | KMOD_LSHIFT,
     {.curIter = 0, .drawn = true, .pixels = Same::kFreshJumped}},
    {"alt_comma_is_plain_comma",
     SDLK_COMMA,
     KMOD_LALT | KMOD_LMETA,
     {.curIter = 29, .drawn = true, .pixels = Same::kFreshJumped}},
    {"shift_left_bracket", SDLK_LEFTBRACKET, KMOD_LSHIFT, {.stepsPerFrame = 2}},
    {"left_bracket", SDLK_LEFTBRACKET, KMOD_NONE, {.frameRate = 20}},
    {"left_bracket_locks_are_not_shift", SDLK_LEFTBRACKET, KMOD_CAPS | KMOD_NUM, {.frameRate = 20}},
    {"shift_right_bracket", SDLK_RIGHTBRACKET, KMOD_RSHIFT, {.stepsPerFrame = 4}},
    {"right_bracket", SDLK_RIGHTBRACKET, KMOD_NONE, {.frameRate = 45}},
    {"unbound_key", SDLK_a, KMOD_NONE, {}},
};

void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

class KeyTableTest : public LoopTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(KeyTableTest, ActsAsTheTableSays) {
  const KeyOutcome& r = GetParam().expect;
  model.Jump(30);
  loop.state.stepsPerFrame = 3;
  settings.frameRate = 30;
  FillScreen();

  Key(GetParam().sym, GetParam().mod);

  EXPECT_EQ(loop.state.quitRequested, r.quit);
  EXPECT_EQ(loop.state.paused, r.paused);
  EXPECT_EQ(loop.state.pendingSteps, r.pendingSteps);
  EXPECT_EQ(loop.state.stepsPerFrame, r.stepsPerFrame);
  EXPECT_EQ(settings.frameRate, r.frameRate);
  EXPECT_EQ(model.curIter, r.curIter);
  EXPECT_EQ(model.colorID, r.colorID);
  EXPECT_EQ(model.colorFunc, model.palettes[r.colorID]);
  if (r.drawn)
    EXPECT_TRUE(ScreenAllPainted());
  else
    EXPECT_TRUE(ScreenUntouched());
  if (r.pixels != Same::kUnchecked) {
    // A restart or a step back leaves no trace of the work done before it.
    auto fresh = Fresh();
    if (r.pixels == Same::kFreshStepped)
      fresh.Step();
    else
      fresh.Jump(r.curIter);
    ExpectSameAsDrawnTwin(model, fresh, screen);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest, ::testing::ValuesIn(kKeyRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LoopTest, FewerStepsStopsAtOne) {
  Key(SDLK_LEFTBRACKET, KMOD_LSHIFT);
  EXPECT_EQ(loop.state.stepsPerFrame, 1);
}

TEST_F(LoopTest, PaletteKeyCyclesBackToTheStart) {
  for (int i = 0; i < model.paletteCount; ++i) Key(SDLK_c);
  EXPECT_EQ(model.colorID, 0);
  EXPECT_EQ(model.colorFunc, model.palettes[0]);
}

// k: palette, smooth, distance, both and back, each drawn at once as the model paints it; c
// in a colouring turns the gradients and leaves the palette as it was.
TEST_F(LoopTest, ColouringKeyCyclesAndPaletteKeyTurnsTheGradients) {
  model.Jump(30);
  const colour::Colouring order[] = {colour::Colouring::kSmooth, colour::Colouring::kDistance,
                                     colour::Colouring::kBoth, colour::Colouring::kPalette};
  for (colour::Colouring c : order) {
    FillScreen();
    Key(SDLK_k);
    EXPECT_EQ(view.GetColouring(), c);
    EXPECT_EQ(model.colouring, c);
    EXPECT_TRUE(ScreenAllPainted());
  }
  Key(SDLK_k);
  Key(SDLK_c);
  Key(SDLK_c);
  EXPECT_EQ(view.GradientID(), 2);
  EXPECT_EQ(model.gradient, view.Gradients()->Table(2));
  EXPECT_EQ(model.colorID, 0);
  // The window shows what a twin that took the same colouring at the same count shows.
  auto twin = Fresh();
  twin.Jump(30);
  twin.SetColouring(colour::Colouring::kSmooth, view.Gradients()->Table(2));
  ExpectSameAsDrawnTwin(model, twin, screen);
  for (int i = 0; i < 3; ++i) Key(SDLK_k);
  Key(SDLK_c);
  EXPECT_EQ(model.colorID, 1);
  EXPECT_EQ(view.GradientID(), 2);
}

TEST_F(LoopTest, FrameRateSteps) {
  struct {
    float start;
    SDLKey key;
    std::vector<float> seen;
  } cases[] = {
      {30, SDLK_LEFTBRACKET, {20, 13, 9, 6, 4, 3, 2, 1, 1}},
      {5, SDLK_RIGHTBRACKET, {6, 9, 14}},
      {30, SDLK_RIGHTBRACKET, {45, 68, 102, 153, 230, 345, 518, 777, 1000, 1000}},
      {0, SDLK_RIGHTBRACKET, {0}},
      {0, SDLK_LEFTBRACKET, {0}},
  };
  for (const auto& c : cases) {
    settings.frameRate = c.start;
    std::vector<float> seen;
    for (size_t i = 0; i < c.seen.size(); ++i) {
      Key(c.key);
      seen.push_back(settings.frameRate);
    }
    EXPECT_EQ(seen, c.seen) << "from " << c.start;
  }
}

// ---- Events.

TEST_F(LoopTest, QuitTakesEffectAfterTheQueuedEvents) {
  PushKey(SDLK_q);
  PushKey(SDLK_c);
  RunPass(loop);
  EXPECT_TRUE(loop.state.quitRequested);
  EXPECT_EQ(model.colorID, 1);
}

TEST_F(LoopTest, CloseRequestQuitsAndOtherEventsAreDropped) {
  PushKey(SDLK_q, SDL_KEYUP);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  ASSERT_EQ(SDL_PushEvent(&click), 0);
  RunPass(loop);
  EXPECT_FALSE(loop.state.quitRequested);

  SDL_Event close{};
  close.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 0);
  RunPass(loop);
  EXPECT_TRUE(loop.state.quitRequested);
  // A quit request lasts one pass only: the next pass sets it anew.
  RunPass(loop);
  EXPECT_FALSE(loop.state.quitRequested);
}

// ---- Frames, paused and pending.

TEST_F(LoopTest, PausedWithoutPendingStepsDoesNoFrame) {
  model.Jump(5);
  loop.state.paused = true;
  const double mark = loop.state.frameMark;
  FillScreen();
  EXPECT_EQ(Passes(3), (std::vector<int>{5, 5, 5}));
  EXPECT_TRUE(ScreenUntouched());
  EXPECT_EQ(loop.state.frameMark, mark);
  EXPECT_EQ(loop.state.calcTime + loop.state.drawTime + loop.state.jumpTime, 0);
}

TEST_F(LoopTest, RunningFrameMakesStepsPerFrameSteps) {
  loop.state.stepsPerFrame = 3;
  const double mark = loop.state.frameMark;
  EXPECT_EQ(Passes(2), (std::vector<int>{3, 6}));
  EXPECT_GT(loop.state.frameMark, mark);
  EXPECT_GE(loop.state.miscTime, 0);
}

TEST_F(LoopTest, PeriodWhilePausedGivesOneFrameEach) {
  loop.state.paused = true;
  loop.state.stepsPerFrame = 3;
  Key(SDLK_PERIOD);
  EXPECT_EQ(Passes(2), (std::vector<int>{3, 3}));
  Key(SDLK_PERIOD);
  Key(SDLK_PERIOD);
  EXPECT_EQ(loop.state.pendingSteps, 2);
  EXPECT_EQ(Passes(3), (std::vector<int>{6, 9, 9}));
  EXPECT_EQ(loop.state.pendingSteps, 0);
}

TEST_F(LoopTest, CtrlPeriodWhilePausedEndsTwentyFurther) {
  model.Jump(7);
  loop.state.paused = true;
  Key(SDLK_PERIOD, KMOD_LCTRL);
  EXPECT_EQ(Passes(2), (std::vector<int>{27, 27}));
}

TEST_F(LoopTest, PeriodWhileRunningAddsNoStep) {
  Key(SDLK_PERIOD);
  Key(SDLK_PERIOD);
  EXPECT_EQ(Passes(3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(loop.state.pendingSteps, 0);
}

TEST_F(LoopTest, BackspaceWhilePausedRestartsAndStaysPaused) {
  model.Jump(30);
  loop.state.paused = true;
  FillScreen();
  Key(SDLK_BACKSPACE);
  EXPECT_TRUE(ScreenAllPainted());
  EXPECT_EQ(Passes(2), (std::vector<int>{1, 1}));
}

// ---- The -b mode.

std::string ProgressLine(double draw, double calc, double jump, double misc) {
  char line[200];
  std::snprintf(line, sizeof line, "\r%2.3f draw, %2.3f calc, %2.3f jump, %2.3f sec misc", draw,
                calc, jump, misc);
  return line;
}

std::string ReadAll(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

TEST_F(LoopTest, BenchmarkRunsToTheLimitWhateverPausedSays) {
  settings.benchmark = true;
  settings.iterLimit = 4;
  loop.state.paused = true;
  loop.state.visIter = 800;  // skip and jump are off while paused
  FILE* out = std::tmpfile();
  loop.out = out;
  std::vector<bool> quit;
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    RunPass(loop);
    seen.push_back(model.curIter);
    quit.push_back(loop.state.quitRequested);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(quit, (std::vector<bool>{false, false, false, true}));

  const std::string text = ReadAll(out);
  std::fclose(out);
  // Four lines, each beginning with a carriage return and none ending in a newline.
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t next = text.find('\r', at + 1);
    lines.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next == std::string::npos ? text.size() : next;
  }
  ASSERT_EQ(lines.size(), 4u) << text;
  for (const auto& line : lines) {
    double d, c, j, m;
    ASSERT_EQ(
        std::sscanf(line.c_str(), "\r%lf draw, %lf calc, %lf jump, %lf sec misc", &d, &c, &j, &m),
        4)
        << line;
    EXPECT_EQ(line, ProgressLine(d, c, j, m));
  }
  // Running totals: the last line shows the state as it stands.
  EXPECT_EQ(lines.back(), ProgressLine(loop.state.drawTime, loop.state.calcTime,
                                       loop.state.jumpTime, loop.state.miscTime));
}

TEST_F(LoopTest, QuitEndsABenchmarkEarly) {
  settings.benchmark = true;
  settings.iterLimit = 100;
  FILE* out = std::tmpfile();
  loop.out = out;
  PushKey(SDLK_q);
  RunPass(loop);
  EXPECT_TRUE(loop.state.quitRequested);
  EXPECT_EQ(model.curIter, 1);
  std::fclose(out);
}

// ---- Step skip and catch-up jump.

struct CatchUpCase {
  int visIter;
  int startIter;
  bool paused;
  int pendingSteps;
  std::vector<int> seen;  // curIter after each pass
};

TEST_F(LoopTest, StepSkipAndCatchUpJump) {
  const CatchUpCase cases[] = {
      // No Step while catching up; the last jump lands on visIter, then steps resume.
      {800, 1, false, 0, {101, 201, 301, 401, 501, 601, 701, 800, 801, 802}},
      // 9..16: only the jump applies, after the frame's Step.
      {12, 1, false, 0, {3, 5, 7, 12, 13, 14}},
      // At exactly seven eighths the jump is still one eighth, not the rest of the way.
      {803, 700, false, 0, {800, 803, 804}},
      // Steps resume from visIter - 4 on; the jump still finishes the way.
      {20, 18, false, 0, {20, 21}},
      {17, 13, false, 0, {16, 17, 18}},
      // The edges of the two ranges: 16 gets no skip, 9 the smallest jumps.
      {16, 1, false, 0, {4, 7, 10, 13, 16, 17}},
      {9, 1, false, 0, {3, 5, 7, 9, 10}},
      {8, 1, false, 0, {2, 3, 4}},
      {0, 1, false, 0, {2, 3, 4}},
      {10000, 1, false, 0, {2, 3}},
      {800, 1, true, 2, {2, 3, 3}},
  };
  for (const auto& c : cases) {
    model.Clear();
    model.Jump(c.startIter);
    loop.state.visIter = c.visIter;
    loop.state.paused = c.paused;
    loop.state.pendingSteps = c.pendingSteps;
    EXPECT_EQ(Passes(static_cast<int>(c.seen.size())), c.seen)
        << "visIter " << c.visIter << " from " << c.startIter << (c.paused ? " paused" : "");
  }
}

// ---- Navigation keys, on 16x12: sides that are multiples of 4, so that zooms by 2
// carry pixels over.

MandelModel<long double> Big() {
  return MandelModel<long double>(16, 12, -0.5L, 0.0L, 2.5L * 16 / 12, 2.5L);
}

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = testutil::DummySurface(16, 12);
    ASSERT_NE(screen, nullptr);
    settings.frameRate = 0;
  }
  void FillScreen() { std::fill_n(static_cast<Uint32*>(screen->pixels), 16 * 12, kSentinel); }
  bool ScreenAllPainted() const {
    const auto* p = static_cast<const Uint32*>(screen->pixels);
    return std::none_of(p, p + 16 * 12, [](Uint32 w) { return w == kSentinel; });
  }
  SDL_Surface* screen = nullptr;
  Settings settings;
};

TEST_F(NavigationTest, ZoomKeys) {
  struct {
    SDLKey sym;
    float factor;
    bool paused;
    int curIterAfter;
  } cases[] = {
      {SDLK_EQUALS, 0.5f, true, 300},
      {SDLK_MINUS, 2.0f, true, 300},
      {SDLK_EQUALS, 0.5f, false, 1},
      {SDLK_MINUS, 2.0f, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.sym << (c.paused ? " paused" : " running"));
    auto m = Big();
    m.Jump(300);
    auto twin = Big();
    twin.Jump(300);
    twin.Zoom(c.factor);
    const int vis = twin.GetVisIter(10000);
    if (c.paused)
      twin.Jump(300);
    else
      twin.Step();

    LongDoubleView view{m};
    Loop loop{view, screen, settings, LoopState{}, stdout};
    loop.state.paused = c.paused;
    FillScreen();
    HandleKey(loop, c.sym, KMOD_NONE);

    // Paused, the new view is as far advanced as the old one was.
    EXPECT_EQ(m.curIter, c.curIterAfter);
    EXPECT_GT(vis, 0);
    EXPECT_EQ(loop.state.visIter, vis);
    EXPECT_EQ(m.spanIm, 2.5L * c.factor);
    EXPECT_TRUE(ScreenAllPainted());
    ExpectSameAsDrawnTwin(m, twin, screen);
  }
}

TEST_F(NavigationTest, ZoomFindingNothingStopsTheCatchUp) {
  // Deep inside the main cardioid: no pixel escapes below 10000.
  MandelModel<long double> inside(16, 12, -0.1L, 0.0L, 0.004L, 0.003L);
  LongDoubleView view{inside};
  Loop loop{view, screen, settings, LoopState{}, stdout};
  loop.state.visIter = 800;
  HandleKey(loop, SDLK_MINUS, KMOD_NONE);
  EXPECT_EQ(loop.state.visIter, 0);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    RunPass(loop);
    seen.push_back(inside.curIter);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
}

TEST_F(NavigationTest, ArrowKeys) {
  struct {
    SDLKey sym;
    float dx, dy;
    int reSign, imSign;  // the way the centre moves
  } keys[] = {
      {SDLK_UP, 0, -0.125f, 0, -1},
      {SDLK_DOWN, 0, 0.125f, 0, 1},
      {SDLK_RIGHT, 0.125f, 0, 1, 0},
      {SDLK_LEFT, -0.125f, 0, -1, 0},
  };
  auto sign = [](long double v) { return (v > 0) - (v < 0); };
  for (bool paused : {true, false}) {
    for (const auto& k : keys) {
      SCOPED_TRACE(testing::Message() << "key " << k.sym << (paused ? " paused" : " running"));
      auto m = Big();
      m.Jump(50);
      auto twin = Big();
      twin.Jump(50);
      twin.Pan(k.dx, k.dy);
      if (paused)
        twin.Jump(50);
      else
        twin.Step();

      LongDoubleView view{m};
      Loop loop{view, screen, settings, LoopState{}, stdout};
      loop.state.paused = paused;
      FillScreen();
      HandleKey(loop, k.sym, KMOD_NONE);

      EXPECT_EQ(m.curIter, paused ? 50 : 1);
      EXPECT_EQ(sign(m.centerRe + 0.5L), k.reSign);
      EXPECT_EQ(sign(m.centerIm), k.imSign);
      EXPECT_TRUE(ScreenAllPainted());
      ExpectSameAsDrawnTwin(m, twin, screen);
    }
  }
}

TEST_F(NavigationTest, TwoPansInARowKeepTheHigherCatchUpLevel) {
  auto m = Big();
  LongDoubleView view{m};
  Loop loop{view, screen, settings, LoopState{}, stdout};
  m.Jump(50);
  HandleKey(loop, SDLK_RIGHT, KMOD_NONE);
  HandleKey(loop, SDLK_DOWN, KMOD_NONE);
  EXPECT_EQ(m.curIter, 1);
  EXPECT_EQ(m.catchUpIter, 50);
  // Paused now, the next pan brings the picture back to that level.
  loop.state.paused = true;
  HandleKey(loop, SDLK_LEFT, KMOD_NONE);
  EXPECT_EQ(m.curIter, 50);
}

// ---- Pacing.

TEST(PacingTest, SleepForTheRestOfThePeriod) {
  struct {
    float frameRate;
    double elapsed;
    bool paused;
    int ms;
  } cases[] = {
      {30, 0.01, false, 23},    {30, 0.01, true, 1},   {30, 0.0, true, 1},
      {30, 1.0 / 30, false, 0}, {30, 0.05, false, 0},  {1, 0.5, true, 25},
      {1, 0.0, false, 1000},    {1000, 0.0, false, 1}, {1000, 0.0, true, 0},
      {1, -5.0, false, 1000},  // a clock set back sleeps no longer than a period
  };
  for (const auto& c : cases)
    EXPECT_EQ(PacingSleepMs(c.frameRate, c.elapsed, c.paused), c.ms)
        << c.frameRate << " fps, " << c.elapsed << " s" << (c.paused ? ", paused" : "");
}

TEST_F(LoopTest, PacingRunsOnlyWhenPacedAndNotBenchmarking) {
  RunPass(loop);  // frameRate 0
  EXPECT_EQ(loop.state.paceMark, 0);
  settings.frameRate = 1000;
  RunPass(loop);
  EXPECT_GT(loop.state.paceMark, 0);
  FILE* out = std::tmpfile();
  loop.out = out;
  settings.benchmark = true;
  settings.iterLimit = 100;
  loop.state.paceMark = 0;
  RunPass(loop);
  EXPECT_EQ(loop.state.paceMark, 0);
  std::fclose(out);
}

// ---- The mouse and p, on 16x12.

SDL_Event Button(Uint8 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.type = type;
  e.button.button = button;
  e.button.x = static_cast<Uint16>(x);
  e.button.y = static_cast<Uint16>(y);
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.x = static_cast<Uint16>(x);
  e.motion.y = static_cast<Uint16>(y);
  return e;
}

TEST_F(NavigationTest, ClickAndWheelZoomAboutThePointer) {
  struct {
    const char* name;
    std::vector<SDL_Event> events;
    bool in;
    int x, y;
  } cases[] = {
      {"wheel up", {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, 12, 3)}, true, 12, 3},
      {"left click",
       {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 10), Motion(5, 8),
        Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 8)},
       true,
       3,
       10},
      {"wheel down", {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN, 2, 9)}, false, 2, 9},
      {"right click", {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 15, 0)}, false, 15, 0},
      {"centre pixel", {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP, 8, 6)}, true, 8, 6},
  };
  for (bool paused : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (paused ? " paused" : " running"));
      auto m = Big();
      m.Jump(40);
      const long double re = m.colRe[c.x], im = m.rowIm[c.y];
      const long double oldSpacing = m.spanIm / 12;
      // The twin: the same whole-pixel pan and zoom by the model's own operations.
      auto twin = Big();
      twin.Jump(40);
      const int ox = c.x - 8, oy = c.y - 6;
      if (c.in) {
        twin.Zoom(0.5f);
        twin.Pan(PixelFraction(ox, 16), PixelFraction(oy, 12));
      } else {
        twin.Pan(PixelFraction(-ox, 16), PixelFraction(-oy, 12));
        twin.Zoom(2.0f);
      }
      const int vis = twin.GetVisIter(10000);
      if (paused)
        twin.Jump(40);
      else
        twin.Step();

      LongDoubleView view{m};
      Loop loop{view, screen, settings, LoopState{}, stdout};
      loop.state.paused = paused;
      FillScreen();
      for (const SDL_Event& e : c.events) HandleEvent(loop, e);
      ApplyDrag(loop);

      EXPECT_EQ(m.spanIm, 2.5L * (c.in ? 0.5L : 2.0L));
      // The point under the pointer stays under it: far closer than a pixel.
      EXPECT_LT(std::fabs(m.colRe[c.x] - re), oldSpacing * 1e-6L);
      EXPECT_LT(std::fabs(m.rowIm[c.y] - im), oldSpacing * 1e-6L);
      EXPECT_EQ(loop.state.visIter, vis);
      EXPECT_EQ(m.curIter, paused ? 40 : 1);
      EXPECT_TRUE(ScreenAllPainted());
      ExpectSameAsDrawnTwin(m, twin, screen);
    }
  }
}

TEST_F(NavigationTest, DragPansByWholePixelsAfterTheThreshold) {
  auto m = Big();
  m.Jump(40);
  auto twin = Big();
  twin.Jump(40);
  LongDoubleView view{m};
  Loop loop{view, screen, settings, LoopState{}, stdout};

  HandleEvent(loop, Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5));
  // Within three pixels of the press: still a click, nothing moves.
  HandleEvent(loop, Motion(8, 2));
  ApplyDrag(loop);
  EXPECT_EQ(m.curIter, 40);
  // Beyond it: a drag, and the picture follows the pointer, by (+5, +3) pixels here.
  HandleEvent(loop, Motion(9, 7));
  HandleEvent(loop, Motion(10, 8));
  ApplyDrag(loop);
  twin.Pan(PixelFraction(-5, 16), PixelFraction(-3, 12));
  twin.Step();
  ExpectSameAsDrawnTwin(m, twin, screen);
  // The release ends the drag with its last movement, and zooms nothing.
  HandleEvent(loop, Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 9, 8));
  ApplyDrag(loop);
  twin.Pan(PixelFraction(1, 16), 0);
  twin.Step();
  EXPECT_EQ(m.spanIm, 2.5L);
  ExpectSameAsDrawnTwin(m, twin, screen);
  // Motion without the button does nothing.
  HandleEvent(loop, Motion(1, 1));
  ApplyDrag(loop);
  ExpectSameAsDrawnTwin(m, twin, screen);
}

TEST_F(LoopTest, PPrintsTheViewsCommandLineOncePerPress) {
  FILE* out = std::tmpfile();
  loop.out = out;
  Key(SDLK_p);
  Key(SDLK_EQUALS);
  Key(SDLK_p, KMOD_LSHIFT);
  const std::string text = ReadAll(out);
  std::fclose(out);
  EXPECT_EQ(text, "mandel -r -0.5 -i 0 -z 1\nmandel -r -0.5 -i 0 -z 0.5\n");
}

// Beyond long double's range: the title and `p` give the scale as they do above it, and a
// zoom's preparation shows the new one.
TEST(DeepLoopTest, TitleAndPShowAScaleBeyondLongDouble) {
  SDL_Surface* screen = testutil::DummySurface(8, 6);
  ASSERT_NE(screen, nullptr);
  Settings settings;
  std::string error;
  ASSERT_TRUE(ApplyViewLine("mandel -r 0 -i 1 -z 1e-6000", settings, error)) << error;
  settings.winWidth = 8;
  settings.winHeight = 6;
  settings.frameRate = 0;
  auto explorer = MakeViewModel(settings, true);
  FILE* out = std::tmpfile();
  Loop loop{*explorer, screen, settings, LoopState{}, out};
  EXPECT_EQ(CurrentTitle(loop), "mandel  0.00000 +1.00000i  scale 1e-6000  count 0  deep");
  HandleKey(loop, SDLK_p, KMOD_NONE);
  EXPECT_EQ(ReadAll(out), "mandel -r 0 -i 1 -z 1e-6000\n");
  std::fclose(out);
  HandleKey(loop, SDLK_EQUALS, KMOD_NONE);
  ASSERT_TRUE(Busy(loop));
  const std::string preparing =
      "mandel  0.00000 +1.00000i  scale 5e-6001  count 0  deep  preparing";
  EXPECT_EQ(CurrentTitle(loop).substr(0, preparing.size()), preparing);
  loop.prep.Supersede();
}

// ---- Long work: a stand-in model whose preparation runs until the test releases it.

class SlowModel final : public ViewModel {
 public:
  int Step() override {
    log.push_back("step");
    return cur++;
  }
  void Jump(int n) override {
    log.push_back("jump " + std::to_string(n));
    cur = n;
  }
  int GetVisIter(int) override { return visIter; }
  void Draw(SDL_Surface*&) override { log.push_back("draw"); }
  void ReDraw(SDL_Surface*&) override {}
  void Clear() override { cur = 0; }
  void Pan(float, float) override {
    log.push_back("pan");
    catchUp = std::max(catchUp, cur);
    cur = 0;
  }
  void Zoom(float f) override {
    log.push_back(f < 1 ? "zoom in" : "zoom out");
    catchUp = cur;
    cur = 0;
  }
  int CurIter() const override { return cur; }
  int CatchUpIter() const override { return catchUp; }
  int ColorID() const override { return color; }
  long long ActivePixels() const override { return active; }
  void SetColorID(int id) override { color = id; }
  colour::Colouring GetColouring() const override { return colouring; }
  void SetColouring(colour::Colouring c) override {
    colouring = c;
    log.push_back(std::string("colouring ") + colour::NameOf(c) + " at " + std::to_string(cur));
  }
  int VisIterLimit() const override { return 1 << 20; }
  ModelKind Kind() const override { return ModelKind::Deep; }
  ViewPlace Place() const override { return {"-1.25", "0.5", 1e-30L}; }
  bool HasLongWork() const override { return true; }
  // Reports 40 of 100 done, then waits for release or cancel.
  bool Prepare(int n, LongWork* work) override {
    prepared.push_back(n);
    work->total = 100;
    work->done = 40;
    while (!release && !work->cancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (work->cancel) ++cancelled;
    return !work->cancel;
  }

  std::vector<std::string> log;
  std::vector<int> prepared;  // written on the worker, read once it has been joined
  std::atomic<bool> release{false};
  std::atomic<int> cancelled{0};
  int cur = 0, catchUp = 0, color = 0;
  int visIter = 4000;
  long long active = 48;
  colour::Colouring colouring = colour::Colouring::kPalette;
};

class LongWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = testutil::DummySurface(8, 6);
    ASSERT_NE(screen, nullptr);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    settings.frameRate = 0;
  }
  // Passes until the preparation has ended (the test released it) and the picture is
  // back at its level.
  void PassUntilReady() {
    for (int i = 0; i < 10000 && (Busy(loop) || loop.jumps.resumeTo > 0); ++i) {
      RunPass(loop);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_FALSE(Busy(loop));
    ASSERT_EQ(loop.jumps.resumeTo, 0);
  }
  SDL_Surface* screen = nullptr;
  Settings settings;
  SlowModel model;
  Loop loop{model, screen, settings, LoopState{}, stdout};
};

TEST_F(LongWorkTest, NoFrameWhilePreparingThenTheCatchUpLimitOfTheModel) {
  StartView(loop);
  ASSERT_TRUE(Busy(loop));
  // Passes go on (no frame) while the worker reports its progress.
  for (int i = 0; i < 10000 && CurrentTitle(loop).find('%') == std::string::npos; ++i) {
    RunPass(loop);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_TRUE(model.log.empty());
  EXPECT_EQ(CurrentTitle(loop),
            "mandel  -1.25000 +0.50000i  scale 1e-30  count 0  deep  preparing 40%");
  model.release = true;
  PassUntilReady();
  EXPECT_EQ(model.prepared, (std::vector<int>{1 << 20}));
  // The view's first escape count below the model's own limit, far above 10 000.
  EXPECT_EQ(loop.state.visIter, 4000);
  EXPECT_EQ(loop.state.visLimit, 1 << 20);
  // The continuation, then the same pass's frame starts the catch-up.
  ASSERT_GE(model.log.size(), 2u);
  EXPECT_EQ(model.log[0], "step");
  EXPECT_EQ(model.log[1], "draw");
}

TEST_F(LongWorkTest, CatchUpJumpsInSlicesUpToTheFirstEscape) {
  model.release = true;
  StartView(loop);
  PassUntilReady();
  loop.jumps.slice = 100;
  int last = model.cur;
  for (int i = 0; i < 200 && model.cur < 4000; ++i) {
    RunPass(loop);
    // Never past the first escape count, never more than a slice, never a step from 0.
    EXPECT_LE(model.cur, 4000);
    EXPECT_GT(model.cur, last);
    last = model.cur;
  }
  EXPECT_EQ(model.cur, 4000);
  EXPECT_GE(loop.jumps.slice, 100);  // jumps that take no time only make the slice longer
}

TEST_F(LongWorkTest, QuitCancelsThePreparationAtOnce) {
  StartView(loop);
  SDL_Event q{};
  q.type = SDL_KEYDOWN;
  q.key.keysym.sym = SDLK_q;
  ASSERT_EQ(SDL_PushEvent(&q), 0);
  RunPass(loop);
  EXPECT_TRUE(loop.state.quitRequested);
  EXPECT_FALSE(Busy(loop));
  EXPECT_EQ(model.cancelled, 1);
  EXPECT_TRUE(model.log.empty());
}

TEST_F(LongWorkTest, KeysOnTheModelWaitAndComeInOrderTheRestActAtOnce) {
  StartView(loop);
  FILE* out = std::tmpfile();
  loop.out = out;
  HandleKey(loop, SDLK_c, KMOD_NONE);
  HandleKey(loop, SDLK_p, KMOD_NONE);
  HandleKey(loop, SDLK_c, KMOD_NONE);
  // Pause, steps per frame and frame rate are the loop's own: at once.
  HandleKey(loop, SDLK_SPACE, KMOD_NONE);
  HandleKey(loop, SDLK_RIGHTBRACKET, KMOD_LSHIFT);
  HandleKey(loop, SDLK_LEFTBRACKET, KMOD_NONE);
  EXPECT_TRUE(loop.state.paused);
  EXPECT_EQ(loop.state.stepsPerFrame, 2);
  EXPECT_EQ(settings.frameRate, 0);
  EXPECT_EQ(model.color, 0);
  EXPECT_EQ(loop.queued.size(), 3u);
  model.release = true;
  PassUntilReady();
  EXPECT_EQ(model.color, 2);
  EXPECT_EQ(ReadAll(out), "mandel -r -1.25 -i 0.5 -z 1e-30\n");
  std::fclose(out);
  // Paused by then: the continuation made no Step and drew once, then each c drew.
  EXPECT_EQ(model.log, (std::vector<std::string>{"draw", "draw", "draw"}));
}

TEST_F(LongWorkTest, RestartAndStepBackPrepareOffTheLoopsThread) {
  model.release = true;
  StartView(loop);
  PassUntilReady();
  loop.state.paused = true;
  model.cur = 300;
  struct {
    SDLKey sym;
    int mod;
    std::vector<std::string> log;
    int cur;
  } cases[] = {
      // Paused or not, a restart makes one Step; a step back jumps to its target, in
      // slices painted in between (the slice grows while jumps take no time).
      {SDLK_BACKSPACE, KMOD_NONE, {"step", "draw"}, 1},
      {SDLK_COMMA, KMOD_LCTRL, {"draw", "jump 200", "jump 280", "draw"}, 280},
  };
  for (const auto& c : cases) {
    model.cur = 300;
    loop.jumps.slice = 200;
    model.release = false;
    model.log.clear();
    HandleKey(loop, c.sym, static_cast<SDLMod>(c.mod));
    EXPECT_TRUE(Busy(loop)) << c.sym;
    EXPECT_TRUE(model.log.empty()) << c.sym;
    model.release = true;
    PassUntilReady();
    EXPECT_EQ(model.log, c.log) << c.sym;
    EXPECT_EQ(model.cur, c.cur) << c.sym;
  }
}

// k into a colouring with the distance restarts a deep view from count 0 and brings it back
// to its count in slices off the loop's thread; the other changes of colouring are at once.
TEST_F(LongWorkTest, TheFirstColouringWithTheDistanceComesBackInSlices) {
  model.release = true;
  StartView(loop);
  PassUntilReady();
  loop.state.paused = true;
  model.cur = 300;
  loop.jumps.slice = 200;
  model.log.clear();
  HandleKey(loop, SDLK_k, KMOD_NONE);  // smooth
  EXPECT_FALSE(Busy(loop));
  EXPECT_EQ(model.log, (std::vector<std::string>{"colouring smooth at 300", "draw"}));
  model.log.clear();
  model.release = false;
  HandleKey(loop, SDLK_k, KMOD_NONE);  // distance
  EXPECT_TRUE(Busy(loop));
  model.release = true;
  PassUntilReady();
  EXPECT_EQ(model.log, (std::vector<std::string>{"colouring distance at 0", "draw", "jump 200",
                                                 "jump 300", "draw"}));
  EXPECT_EQ(model.cur, 300);
  model.log.clear();
  HandleKey(loop, SDLK_k, KMOD_NONE);  // both: dW/dc is there
  EXPECT_FALSE(Busy(loop));
  EXPECT_EQ(model.log, (std::vector<std::string>{"colouring both at 300", "draw"}));
}

TEST_F(LongWorkTest, ANewerViewMakesThePreparationStaleAndKeepsThePausedLevel) {
  model.release = true;
  StartView(loop);
  PassUntilReady();
  loop.state.paused = true;
  model.cur = 300;
  model.release = false;
  model.log.clear();
  loop.jumps.slice = 200;
  HandleKey(loop, SDLK_EQUALS, KMOD_NONE);  // prepares the zoomed view
  ASSERT_TRUE(Busy(loop));
  HandleKey(loop, SDLK_EQUALS, KMOD_NONE);  // stale: cancelled, this one prepared instead
  ASSERT_TRUE(Busy(loop));
  EXPECT_EQ(model.cancelled, 1);
  HandleKey(loop, SDLK_RIGHT, KMOD_NONE);  // stale again
  EXPECT_EQ(model.cancelled, 2);
  model.release = true;
  PassUntilReady();
  // Every view change applied, one continuation: the paused picture back at 300, in
  // slices.
  EXPECT_EQ(model.log, (std::vector<std::string>{"zoom in", "zoom in", "pan", "draw", "jump 200",
                                                 "jump 300", "draw"}));
  EXPECT_EQ(model.cur, 300);
  EXPECT_EQ(loop.state.visIter, 4000);

  // A zoom while the level is still being resumed comes back to that level too.
  model.release = false;
  model.log.clear();
  loop.jumps.slice = 100;
  HandleKey(loop, SDLK_MINUS, KMOD_NONE);
  model.release = true;
  for (int i = 0; i < 10000 && Busy(loop); ++i) {
    RunPass(loop);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_GT(loop.jumps.resumeTo, model.cur);
  HandleKey(loop, SDLK_EQUALS, KMOD_NONE);
  PassUntilReady();
  EXPECT_EQ(model.cur, 300);
}

}  // namespace
