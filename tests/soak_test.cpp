// Soak test of the interactive loop: long random sequences of every key, with and without
// Shift and Ctrl, mixed with passes, on 640x480, 642x478, 16x12 and 5x3 pictures under the
// dummy video driver; the model's and the loop's invariants are checked after every key.
// Then the explorer: keys and mouse gestures across the long double floor and back.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/loop.h"
#include "app/explorer.h"
#include "test_util.h"

namespace {

constexpr int kKeysPerRun = 10000;

// Every key of the loop's key table and of the navigation keys, and one without a meaning.
constexpr SDLKey kKeys[] = {
    SDLK_ESCAPE, SDLK_q,           SDLK_SPACE,        SDLK_BACKSPACE, SDLK_c,      SDLK_PERIOD,
    SDLK_COMMA,  SDLK_LEFTBRACKET, SDLK_RIGHTBRACKET, SDLK_MINUS,     SDLK_EQUALS, SDLK_UP,
    SDLK_DOWN,   SDLK_RIGHT,       SDLK_LEFT,         SDLK_a,
};
// No modifier, Shift, Ctrl and both, each from either side, and modifiers the loop ignores.
constexpr int kMods[] = {
    KMOD_NONE,
    KMOD_LSHIFT,
    KMOD_RSHIFT,
    KMOD_LCTRL,
    KMOD_RCTRL,
    KMOD_LSHIFT | KMOD_RCTRL,
    KMOD_RSHIFT | KMOD_LCTRL,
    KMOD_LALT | KMOD_CAPS | KMOD_NUM,
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kModCount = sizeof kMods / sizeof kMods[0];

// The invariants of testutil::ExpectModelInvariants in one scan that reports only the
// first violation: it runs after every key, on pictures of up to 307 200 pixels.
::testing::AssertionResult ModelInvariants(const MandelModel<long double>& m) {
  const auto cols = reference::Axis<long double>(m.centerRe, m.spanRe, m.width);
  const auto rows = reference::Axis<long double>(m.centerIm, m.spanIm, m.height);
  for (int x = 0; x < m.width; ++x)
    if (!testutil::SameBits(m.colRe[x], cols[x]))
      return ::testing::AssertionFailure() << "column " << x << " off the view";
  for (int y = 0; y < m.height; ++y)
    if (!testutil::SameBits(m.rowIm[y], rows[y]))
      return ::testing::AssertionFailure() << "row " << y << " off the view";
  if (m.colorID < 0 || m.colorID >= m.paletteCount || m.colorFunc != m.palettes[m.colorID])
    return ::testing::AssertionFailure() << "colorFunc is not palettes[" << m.colorID << "]";
  if (m.curIter < 0 || m.catchUpIter < 0)
    return ::testing::AssertionFailure()
           << "counters " << m.curIter << " / " << m.catchUpIter << " below 0";
  for (int i = 0; i < m.width * m.height; ++i) {
    if (m.pixIter[i] < 0)
      return ::testing::AssertionFailure() << "pixel " << i << " count " << m.pixIter[i];
    if (m.active[i] > 1)
      return ::testing::AssertionFailure() << "pixel " << i << " active " << int(m.active[i]);
    if (!m.active[i] && !(m.zRe[i] * m.zRe[i] + m.zIm[i] * m.zIm[i] > m.radiusSq))
      return ::testing::AssertionFailure() << "pixel " << i << " escaped inside the radius";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult LoopInvariants(const Loop& loop) {
  const LoopState& st = loop.state;
  const float rate = loop.settings.frameRate;
  if (st.stepsPerFrame < 1)
    return ::testing::AssertionFailure() << "stepsPerFrame " << st.stepsPerFrame;
  if (st.pendingSteps < 0)
    return ::testing::AssertionFailure() << "pendingSteps " << st.pendingSteps;
  if (st.visIter < 0 || st.visIter >= st.visLimit)
    return ::testing::AssertionFailure() << "visIter " << st.visIter;
  // [ stops at 1 and ] at kMaxFrameRate, always on whole numbers; 0 (unpaced) stays 0.
  const bool rateOk = loop.settings.benchmark
                          ? rate == 0
                          : rate >= 1 && rate <= kMaxFrameRate && rate == std::trunc(rate);
  if (!rateOk) return ::testing::AssertionFailure() << "frameRate " << rate;
  return ::testing::AssertionSuccess();
}

struct SoakCase {
  const char* name;
  int width;
  int height;
  unsigned seed;
  int keys;
  bool benchmark;  // the -b loop: a frame on every pass until iterLimit, unpaced
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.name; }

// MANDEL_SOAK_KEYS, when set, gives every run that many keys (a longer soak by hand).
int KeysFor(const SoakCase& c) {
  const char* text = std::getenv("MANDEL_SOAK_KEYS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : c.keys;
}

// The first keys are every (key, modifier) pair once, in a random order, so that even a
// short run drives all of them; then pairs drawn at random, now and then a run of one pair
// pressed up to 16 times, which takes zoom depth, frame rate and stepsPerFrame to their
// extremes.
class KeySource {
 public:
  explicit KeySource(unsigned seed) : rng_(seed) {
    for (int i = 0; i < kPairs; ++i) deck_[i] = i;
    for (int i = kPairs - 1; i > 0; --i)
      std::swap(deck_[i], deck_[rng_() % static_cast<unsigned>(i + 1)]);
  }
  int Next() {
    if (dealt_ < kPairs) return deck_[dealt_++];
    if (repeats_ > 0) {
      --repeats_;
      return last_;
    }
    last_ = static_cast<int>(rng_() % kPairs);
    if (rng_() % 10 == 0) repeats_ = static_cast<int>(rng_() % 16);
    return last_;
  }
  unsigned Passes() { return rng_() % 3; }

 private:
  static constexpr int kPairs = kKeyCount * kModCount;
  std::mt19937 rng_;
  int deck_[kPairs] = {};
  int dealt_ = 0;
  int last_ = 0;
  int repeats_ = 0;
};

class SoakTest : public ::testing::TestWithParam<SoakCase> {
 protected:
  // Two threads whatever the machine: the row partition still splits every picture.
  void SetUp() override { omp_set_num_threads(2); }
};

TEST_P(SoakTest, InvariantsHoldAfterEveryKey) {
  const SoakCase& c = GetParam();
  SDL_Surface* screen = testutil::DummySurface(c.width, c.height);
  ASSERT_NE(screen, nullptr);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  FILE* out = std::fopen("/dev/null", "w");
  ASSERT_NE(out, nullptr);

  Settings settings;
  settings.winWidth = c.width;
  settings.winHeight = c.height;
  if (c.benchmark) {
    settings.benchmark = true;
    settings.frameRate = 0;
    settings.iterLimit = 512;
  }
  const View v = InitialView(settings);
  MandelModel<long double> model(c.width, c.height, v.centerRe, v.centerIm, v.spanRe, v.spanIm);
  LongDoubleView view{model};
  Loop loop{view, screen, settings, LoopState{}, out};
  loop.state.frameMark = nowSeconds();
  // The pacing sleep is checked, not slept: never more than one period, and a twentieth
  // of one while paused.
  int sleeps = 0;
  loop.sleep = [&](int ms) {
    ++sleeps;
    const double period = 1000.0 / loop.settings.frameRate;
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, loop.state.paused ? period / 20 : period);
  };

  KeySource source(c.seed);
  const int keys = KeysFor(c);
  int passes = 0;
  int maxIter = 0;
  int maxSteps = 1;
  float minRate = settings.frameRate, maxRate = settings.frameRate;
  long double minSpan = model.spanIm, maxSpan = model.spanIm;
  for (int k = 0; k < keys; ++k) {
    const int pair = source.Next();
    const SDLKey sym = kKeys[pair / kModCount];
    const int mod = kMods[pair % kModCount];
    HandleKey(loop, sym, static_cast<SDLMod>(mod));

    const std::string where = "key " + std::to_string(k) + " (symbol " + std::to_string(sym) +
                              ", modifiers " + std::to_string(mod) + ")";
    if (sym == SDLK_ESCAPE || sym == SDLK_q) {
      ASSERT_TRUE(loop.state.quitRequested) << where;
    }
    ASSERT_TRUE(LoopInvariants(loop)) << where;
    const auto modelOk = ModelInvariants(model);
    if (!modelOk) {
      testutil::ExpectModelInvariants(model);
      FAIL() << where << ": " << modelOk.message();
    }
    maxIter = std::max(maxIter, model.curIter);
    maxSteps = std::max(maxSteps, loop.state.stepsPerFrame);
    minRate = std::min(minRate, settings.frameRate);
    maxRate = std::max(maxRate, settings.frameRate);
    minSpan = std::min(minSpan, model.spanIm);
    maxSpan = std::max(maxSpan, model.spanIm);

    for (unsigned n = source.Passes(); n > 0; --n, ++passes) {
      RunPass(loop);
      // Outside -b a quit request lasts one pass; in -b it says whether iterLimit is reached.
      ASSERT_EQ(loop.state.quitRequested, settings.benchmark && model.curIter >= settings.iterLimit)
          << "pass after " << where;
    }
  }
  std::fclose(out);
  std::printf(
      "%s: %d keys, %d passes, %d pacing sleeps; curIter up to %d, stepsPerFrame up to %d, "
      "frameRate %g to %g, spanIm %Lg to %Lg\n",
      c.name, keys, passes, sleeps, maxIter, maxSteps, minRate, maxRate, minSpan, maxSpan);
}

// The 5x3 and 16x12 runs (16x12 has sides that are multiples of 4, so zooms by 2 carry
// pixels) take 10 000 keys in a second or two. On the full-size pictures each key's Draw
// repaints 300 000 pixels (about 10 ms on two threads), so they take 300 keys by default,
// every pair among them; MANDEL_SOAK_KEYS=10000 gives them the full count (minutes).
const SoakCase kCases[] = {
    {"default_640x480", 640, 480, 1, 300, false},
    {"not_multiples_of_4_642x478", 642, 478, 2, 300, false},
    {"tiny_5x3", 5, 3, 3, kKeysPerRun, false},
    {"tiny_5x3_benchmark", 5, 3, 4, kKeysPerRun, true},
    {"small_16x12", 16, 12, 5, kKeysPerRun, false},
};

INSTANTIATE_TEST_SUITE_P(Pictures, SoakTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The explorer at a boundary view just above the long double floor, so that random zooms
// cross it both ways: keys (p among them), wheel and clicks at random pixels, and drags,
// mixed with passes; with deep views, the passes also finish preparations on the worker.
// The invariants are checked whenever the model is not busy.
TEST(ExplorerSoak, KeysAndMouseAcrossTheFloor) {
  omp_set_num_threads(2);
  constexpr int kW = 16, kH = 12;
  SDL_Surface* screen = testutil::DummySurface(kW, kH);
  ASSERT_NE(screen, nullptr);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  FILE* out = std::fopen("/dev/null", "w");
  ASSERT_NE(out, nullptr);
  Settings settings;
  settings.winWidth = kW;
  settings.winHeight = kH;
  settings.startReText = "-0.7453";
  settings.startImText = "0.1127";
  settings.startRe = -0.7453L;
  settings.startIm = -0.1127L;
  settings.viewScale = 0x1p-51L;  // one zoom in from the floor
  auto model = MakeViewModel(settings, true);
  Loop loop{*model, screen, settings, LoopState{}, out};
  loop.state.frameMark = nowSeconds();
  loop.sleep = [](int) {};

  std::mt19937 rng(11);
  constexpr SDLKey kExplorerKeys[] = {SDLK_SPACE, SDLK_BACKSPACE, SDLK_c,      SDLK_PERIOD,
                                      SDLK_COMMA, SDLK_MINUS,     SDLK_EQUALS, SDLK_UP,
                                      SDLK_DOWN,  SDLK_RIGHT,     SDLK_LEFT,   SDLK_p};
  auto button = [](Uint8 type, Uint8 b, int x, int y) {
    SDL_Event ev{};
    ev.type = ev.button.type = type;
    ev.button.button = b;
    ev.button.x = static_cast<Uint16>(x);
    ev.button.y = static_cast<Uint16>(y);
    return ev;
  };
  int deepViews = 0, switches = 0;
  ModelKind kind = model->Kind();
  const int events = KeysFor({"explorer", kW, kH, 0, 3000, false});
  for (int k = 0; k < events; ++k) {
    const int x = static_cast<int>(rng() % kW), y = static_cast<int>(rng() % kH);
    switch (rng() % 8) {
      case 0:
        HandleEvent(loop, button(SDL_MOUSEBUTTONDOWN,
                                 rng() % 2 ? SDL_BUTTON_WHEELUP : SDL_BUTTON_WHEELDOWN, x, y));
        break;
      case 1: {
        // A click or a drag: press, a few moves, release.
        HandleEvent(loop, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y));
        for (int i = static_cast<int>(rng() % 3); i > 0; --i) {
          SDL_Event m{};
          m.type = m.motion.type = SDL_MOUSEMOTION;
          m.motion.x = static_cast<Uint16>(rng() % kW);
          m.motion.y = static_cast<Uint16>(rng() % kH);
          HandleEvent(loop, m);
        }
        HandleEvent(loop, button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y));
        ApplyDrag(loop);
        break;
      }
      case 2:
        HandleEvent(loop, button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, x, y));
        break;
      default: {
        const SDLKey sym = kExplorerKeys[rng() % (sizeof kExplorerKeys / sizeof kExplorerKeys[0])];
        HandleKey(loop, sym, static_cast<SDLMod>(kMods[rng() % kModCount]));
      }
    }
    for (unsigned n = rng() % 3; n > 0; --n) RunPass(loop);
    // Half the time the preparation is waited for; otherwise the next event may find it
    // still running (and queue behind it, or make it stale).
    if (rng() % 2)
      for (int i = 0; i < 100000 && Busy(loop); ++i) RunPass(loop);
    if (Busy(loop)) continue;
    const std::string where = "event " + std::to_string(k);
    ASSERT_TRUE(LoopInvariants(loop)) << where;
    ASSERT_GE(model->CurIter(), 0) << where;
    ASSERT_GE(model->ColorID(), 0) << where;
    ASSERT_LT(model->ColorID(), kPaletteCount) << where;
    if (MandelModel<long double>* ld = model->LongDouble()) {
      ASSERT_TRUE(ModelInvariants(*ld)) << where;
    } else {
      ++deepViews;
    }
    if (model->Kind() != kind) ++switches;
    kind = model->Kind();
  }
  loop.prep.Supersede();
  std::fclose(out);
  std::printf("explorer: %d events, %d switches, %d checks on deep views\n", events, switches,
              deepViews);
  EXPECT_GT(switches, 0);
}

}  // namespace
