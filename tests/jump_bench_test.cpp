// The scripted jump benchmark on a 16x12 model: where the script leaves the model, and
// the summary line it prints.
#include "app/jump_bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "test_util.h"

namespace {

TEST(JumpBenchmarkTest, RunsTheWholeScriptAndSumsItsTotals) {
  SDL_Surface* screen = testutil::DummySurface(16, 12);
  ASSERT_NE(screen, nullptr);
  MandelModel<long double> m(16, 12, -0.5L, 0.0L, 2.5L * 16 / 12, 2.5L);
  FILE* out = std::tmpfile();
  const JumpTotals t = RunJumpBenchmark(m, screen, out);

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

}  // namespace
