// Step and Jump against the scalar reference, bit for bit, for all three number types;
// the counters and the row partition.
#include <gtest/gtest.h>
#include <omp.h>

#include "model/mandel_model.h"
#include "model/row_partition.h"
#include "test_util.h"

namespace {

using testutil::PictureOf;
using testutil::SamePixels;

template <typename T>
class IterationTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(IterationTest, NumberTypes);

// A 40 x 30 picture of the whole set: escapes at every count up to a few hundred.
template <typename T>
MandelModel<T> WholeSet() {
  return MandelModel<T>(40, 30, -0.5L, 0.0L, 2.5L * 40 / 30, 2.5L);
}

// A 21 x 13 picture near the boundary: long escape counts beside interior pixels.
template <typename T>
MandelModel<T> Seahorse() {
  return MandelModel<T>(21, 13, -0.745L, 0.11L, 0.02L, 0.0125L);
}

TYPED_TEST(IterationTest, SinglePoints) {
  using T = TypeParam;
  struct {
    long double c;
    int escape;  // 0: never within the run
  } cases[] = {{-2.0L, 0}, {2.0L, 2}, {3.0L, 1}, {0.0L, 0}, {0.25L, 0}, {-0.75L, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(static_cast<double>(c.c));
    MandelModel<T> m(1, 1, c.c, 0.0L, 1.0L, 1.0L);
    for (int i = 0; i < 50; ++i) m.Step();
    EXPECT_EQ(m.active[0], c.escape == 0 ? 1 : 0);
    EXPECT_EQ(m.pixIter[0], c.escape == 0 ? 50 : c.escape);
    MandelModel<T> j(1, 1, c.c, 0.0L, 1.0L, 1.0L);
    j.Jump(50);
    EXPECT_TRUE(SamePixels(j, PictureOf(m)));
  }
}

TYPED_TEST(IterationTest, StepPassesMatchReference) {
  using T = TypeParam;
  for (auto make : {WholeSet<T>, Seahorse<T>}) {
    MandelModel<T> m = make();
    auto ref = PictureOf(m);
    for (int pass = 0; pass < 300; ++pass) {
      EXPECT_EQ(m.Step(), pass);
      ref.Step();
      ASSERT_TRUE(SamePixels(m, ref)) << "after pass " << pass;
    }
  }
}

TYPED_TEST(IterationTest, JumpMatchesReferenceFromAnyState) {
  using T = TypeParam;
  // Targets below, at and far beyond the first escapes, and below zero.
  const int targets[] = {0, 1, 2, 5, 16, 17, 33, 100, 512, 2000, -3};
  for (auto make : {WholeSet<T>, Seahorse<T>}) {
    for (int start : {0, 7, 40}) {
      for (int n : targets) {
        SCOPED_TRACE(::testing::Message() << "start " << start << " jump " << n);
        MandelModel<T> m = make();
        for (int s = 0; s < start; ++s) m.Step();
        auto ref = PictureOf(m);
        m.Jump(n);
        ref.Jump(n);
        ASSERT_TRUE(SamePixels(m, ref));
      }
    }
  }
}

TYPED_TEST(IterationTest, JumpEqualsThatManySteps) {
  using T = TypeParam;
  for (int n : {1, 17, 64, 250}) {
    MandelModel<T> jumped = Seahorse<T>();
    MandelModel<T> stepped = Seahorse<T>();
    jumped.Jump(n);
    for (int s = 0; s < n; ++s) stepped.Step();
    auto ref = PictureOf(stepped);
    ref.catchUpIter = 0;
    ASSERT_TRUE(SamePixels(jumped, ref)) << n;
  }
}

// The border sample can overestimate: here every sample escapes late, while column 7,
// never sampled, escapes at once. Test-free blocks must not carry it past its escape.
TYPED_TEST(IterationTest, JumpIsExactWhenTheBorderOverestimates) {
  using T = TypeParam;
  MandelModel<T> m(16, 16, -0.2L, 0.0L, 0.1L, 0.1L);  // inside the main cardioid
  for (int x = 0; x < 16; ++x) m.colRe[x] = T(-0.2);
  m.colRe[0] = T(0.26);  // escapes after about thirty iterations
  m.colRe[7] = T(1.5);   // escapes at count 2; its orbit overflows inside a block
  m.colRe[9] = T(0.5);   // escapes a few iterations in
  const int v = m.GetVisIter(10000);
  ASSERT_GT(v, 20);
  auto ref = PictureOf(m);
  for (int x = 0; x < 16; ++x) ref.colRe[x] = m.colRe[x];
  m.Jump(400);
  ref.Jump(400);
  EXPECT_TRUE(SamePixels(m, ref));
  for (int y = 0; y < 16; ++y) EXPECT_EQ(m.active[y * 16 + 7], 0) << y;
}

TYPED_TEST(IterationTest, NegativeJumpHoldsEveryPixelUntilTheCounterReturns) {
  using T = TypeParam;
  MandelModel<T> m = WholeSet<T>();
  m.Jump(10);
  auto before = PictureOf(m);
  m.Jump(-3);
  EXPECT_EQ(m.curIter, -3);
  for (int s = 0; s < 13; ++s) m.Step();  // -3 .. 9: every pixel is ahead of the counter
  before.curIter = m.curIter;
  before.catchUpIter = m.catchUpIter;
  EXPECT_TRUE(SamePixels(m, before));
}

TYPED_TEST(IterationTest, CountersAndGate) {
  using T = TypeParam;
  MandelModel<T> m(4, 4, -0.2L, 0.0L, 0.1L, 0.1L);
  m.curIter = 4;
  m.catchUpIter = 5;
  m.Step();
  EXPECT_EQ(m.curIter, 5);
  EXPECT_EQ(m.catchUpIter, 5);
  m.Step();
  EXPECT_EQ(m.curIter, 6);
  EXPECT_EQ(m.catchUpIter, 0);

  // A pixel carried over with count 7 waits for the passes at 3 to 6.
  MandelModel<T> g(1, 1, -0.2L, 0.0L, 1.0L, 1.0L);
  g.Jump(7);
  const T zr = g.zRe[0];
  g.curIter = 3;
  for (int s = 3; s < 7; ++s) g.Step();
  EXPECT_EQ(g.pixIter[0], 7);
  EXPECT_EQ(g.zRe[0], zr);
  g.Step();
  EXPECT_EQ(g.pixIter[0], 8);

  // A pass over a picture where everything has escaped still counts.
  MandelModel<T> out(3, 2, 5.0L, 0.0L, 1.0L, 1.0L);
  out.Jump(5);
  const int before = out.curIter;
  EXPECT_EQ(out.Step(), before);
  EXPECT_EQ(out.curIter, before + 1);
}

TEST(RowPartitionTest, BandsAreContiguousCeilingChunks) {
  struct {
    int height, threads;
    std::vector<RowBand> bands;
  } cases[] = {
      {480, 7, {{0, 69}, {69, 138}, {138, 207}, {207, 276}, {276, 345}, {345, 414}, {414, 480}}},
      {5, 4, {{0, 2}, {2, 4}, {4, 5}, {5, 5}}},
      {2, 4, {{0, 1}, {1, 2}, {2, 2}, {2, 2}}},
      {480, 1, {{0, 480}}},
  };
  for (const auto& c : cases)
    for (int j = 0; j < c.threads; ++j) {
      const RowBand b = BandOf(c.height, c.threads, j);
      EXPECT_EQ(b.begin, c.bands[j].begin) << c.height << "/" << c.threads << " #" << j;
      EXPECT_EQ(std::max(b.begin, b.end), c.bands[j].end) << c.height << "/" << c.threads;
    }
}

// One thread and many give the same bytes, whatever the machine's core count.
TEST(ThreadCountTest, ResultsDoNotDependOnTheTeamSize) {
  const int saved = omp_get_max_threads();
  auto run = [](int threads) {
    omp_set_num_threads(threads);
    MandelModel<long double> m(37, 23, -0.745L, 0.11L, 0.03L, 0.02L);
    m.Jump(300);
    for (int s = 0; s < 20; ++s) m.Step();
    return PictureOf(m);
  };
  const auto one = run(1);
  for (int threads : {2, 5, 16, 40}) {
    const auto many = run(threads);
    for (std::size_t i = 0; i < one.pixels.size(); ++i) {
      ASSERT_EQ(one.pixels[i].k, many.pixels[i].k) << threads;
      ASSERT_TRUE(testutil::SameBits(one.pixels[i].zr, many.pixels[i].zr)) << threads;
    }
  }
  omp_set_num_threads(saved);
}

}  // namespace
