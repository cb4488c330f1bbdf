// The scripted jump benchmark on a 16x12 model: where the script leaves the model, the
// summary line it prints, and a pending quit request, which ends the run.
#include "app/jump_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "test_util.h"

namespace {

TEST(JumpBenchmarkTest, RunsTheWholeScriptAndSumsItsTotals) {
  SDL_Surface* screen = testutil::DummySurface(16, 12);
  ASSERT_NE(screen, nullptr);
  MandelModel<long double> m(16, 12, -0.5L, 0.0L, 2.5L * 16 / 12, 2.5L);
  FILE* out = std::tmpfile();
  const std::optional<JumpTotals> run = RunJumpBenchmark(m, screen, out);
  ASSERT_TRUE(run.has_value());
  const JumpTotals& t = *run;

  // Six zooms by 1/8 and two by 1/4; the last row jumps to 200 and changes nothing.
  EXPECT_EQ(m.spanIm, std::ldexp(2.5L, -22));
  EXPECT_EQ(m.spanRe, std::ldexp(2.5L * 16 / 12, -22));
  EXPECT_EQ(m.curIter, 200);
  testutil::ExpectModelInvariants(m);
  // The last zoom restarted every pixel, so the picture is that of a fresh model of the
  // final view brought to 200.
  MandelModel<long double> fresh(16, 12, m.centerRe, m.centerIm, m.spanRe, m.spanIm);
  fresh.Jump(200);
  EXPECT_TRUE(testutil::SamePixels(m, testutil::PictureOf(fresh)));

  std::fflush(out);
  std::rewind(out);
  char buf[256] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, out);
  std::fclose(out);
  const std::string text(buf, n);
  // Exactly the line of the totals, the fourth number the sum of the unrounded three.
  char expected[256];
  std::snprintf(expected, sizeof expected, "\r%2.3f draw, %2.3f jump, %2.3f misc, %2.3f sec total",
                t.draw, t.jump, t.misc, t.draw + t.jump + t.misc);
  EXPECT_EQ(text, expected);
  EXPECT_GT(t.draw, 0);
  EXPECT_GT(t.jump, 0);
  EXPECT_GT(t.misc, 0);
}

// Reads back everything written to a temporary file.
std::string Contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Other events wait, untouched, for whoever reads the queue after the run; a quit event
// ends the run before the next row (here the first), and stays queued too.
TEST(JumpBenchmarkTest, QuitEventEndsTheRunAndNoEventIsTaken) {
  SDL_Surface* screen = testutil::DummySurface(16, 12);
  ASSERT_NE(screen, nullptr);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_q;

  // A key press, even q, does not stop the script.
  ASSERT_EQ(SDL_PushEvent(&key), 0);
  {
    MandelModel<long double> m(16, 12, -0.5L, 0.0L, 2.5L * 16 / 12, 2.5L);
    FILE* out = std::tmpfile();
    EXPECT_TRUE(RunJumpBenchmark(m, screen, out).has_value());
    EXPECT_EQ(m.curIter, 200);
    EXPECT_FALSE(Contents(out).empty());
    std::fclose(out);
  }

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  {
    MandelModel<long double> m(16, 12, -0.5L, 0.0L, 2.5L * 16 / 12, 2.5L);
    FILE* out = std::tmpfile();
    EXPECT_FALSE(RunJumpBenchmark(m, screen, out).has_value());
    // Not a single row: the model is as constructed, and nothing was written.
    EXPECT_EQ(m.curIter, 0);
    EXPECT_EQ(m.spanIm, 2.5L);
    EXPECT_EQ(Contents(out), "");
    std::fclose(out);
  }

  // Both events are still queued, in order.
  ASSERT_EQ(SDL_PollEvent(&e), 1);
  EXPECT_EQ(e.type, SDL_KEYDOWN);
  EXPECT_EQ(e.key.keysym.sym, SDLK_q);
  ASSERT_EQ(SDL_PollEvent(&e), 1);
  EXPECT_EQ(e.type, SDL_QUIT);
  EXPECT_EQ(SDL_PollEvent(&e), 0);
}

}  // namespace
