// Model state: construction, coordinate tables and Clear, for all three number types.
#include <gtest/gtest.h>

#include "model/mandel_model.h"
#include "test_util.h"

namespace {

template <typename T>
class ModelStateTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(ModelStateTest, NumberTypes);

constexpr long double kDefaultSpanIm = 2.5L;
// Scaling the real span by the aspect ratio keeps pixels square: 2.5 * 640 / 480 is about 3.333,
// and 3.333 / 640 equals 2.5 / 480.
constexpr long double kDefaultSpanRe = 2.5L * 640 / 480;

TYPED_TEST(ModelStateTest, DefaultViewCoordinates) {
  using T = TypeParam;
  MandelModel<T> m(640, 480, -0.5L, 0.0L, kDefaultSpanRe, kDefaultSpanIm);
  EXPECT_EQ(m.colRe[320], T(-0.5));
  EXPECT_EQ(m.rowIm[240], T(0));
  // The expected value is worked out in long double and rounded to T once, about -2.1667. The
  // comparison is exact, so a table built with extra roundings in T could fail here for float or
  // double.
  EXPECT_EQ(m.colRe[0], static_cast<T>(-0.5L + kDefaultSpanRe * -320 / 640));
  EXPECT_EQ(m.rowIm[0], T(-1.25));
  EXPECT_EQ(m.rowIm[479], static_cast<T>(2.5L * 239 / 480));
  testutil::ExpectModelInvariants(m);
}

struct AxisCase {
  int size;
  long double center, span;
  std::vector<long double> expected;
};

TYPED_TEST(ModelStateTest, SmallAxes) {
  using T = TypeParam;
  // Index size / 2, rounded down, lies on the centre. For size 5 that is index 2, so index 0 gets
  // 5 * (0 - 2) / 5 = -2.
  const AxisCase cases[] = {
      {5, 0.0L, 5.0L, {-2, -1, 0, 1, 2}},
      {4, 0.0L, 4.0L, {-2, -1, 0, 1}},  // even: one pixel short of the right edge
      {1, 0.75L, 3.0L, {0.75L}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.size);
    MandelModel<T> cols(c.size, 1, c.center, 0.25L, c.span, 1.0L);
    MandelModel<T> rows(1, c.size, 0.25L, c.center, 1.0L, c.span);
    for (int i = 0; i < c.size; ++i) {
      EXPECT_EQ(cols.colRe[i], static_cast<T>(c.expected[i]));
      EXPECT_EQ(rows.rowIm[i], static_cast<T>(c.expected[i]));
    }
    EXPECT_EQ(cols.rowIm[0], T(0.25));  // a single row lies at the centre
    EXPECT_EQ(rows.colRe[0], T(0.25));
  }
}

// A failed ASSERT returns only from this helper, at the first bad pixel; the calling test carries
// on with its own checks.
template <typename T>
void ExpectFresh(const MandelModel<T>& m) {
  EXPECT_EQ(m.curIter, 0);
  EXPECT_EQ(m.catchUpIter, 0);
  for (int i = 0; i < m.width * m.height; ++i) {
    ASSERT_EQ(m.zRe[i], T(0));
    ASSERT_EQ(m.zIm[i], T(0));
    ASSERT_EQ(m.pixIter[i], 0);
    ASSERT_EQ(m.active[i], 1);
    ASSERT_EQ(m.needsPaint[i], 1);
  }
}

TYPED_TEST(ModelStateTest, FreshModel) {
  using T = TypeParam;
  MandelModel<T> m(8, 6, -0.5L, 0.0L, 3.0L, 2.5L);
  ExpectFresh(m);
  EXPECT_EQ(m.colorID, 0);
  EXPECT_EQ(m.colorFunc, &rainbow_sherbet);
  EXPECT_FALSE(m.repaintAll);
  EXPECT_EQ(m.radius, T(2));
  EXPECT_EQ(m.radiusSq, T(4));
  // Must stop the test on a mismatch, since the loop below indexes palettes up to 4.
  ASSERT_EQ(m.paletteCount, 5);
  const PaletteFunc order[] = {rainbow_sherbet, circus, blue_ice, yellow_custard, realHSVtoRGB};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.palettes[i], order[i]) << i;
}

TYPED_TEST(ModelStateTest, ClearRestartsPixelsButKeepsViewAndPalette) {
  using T = TypeParam;
  MandelModel<T> m(8, 6, -0.5L, 0.0L, 3.0L, 2.5L);
  // Moves the counters and pixel arrays away from their starting values, so that the ExpectFresh
  // after Clear has something to detect.
  m.Jump(30);
  m.Pan(0.25f, 0.0f);
  m.Step();
  m.colorID = 2;
  m.colorFunc = m.palettes[2];
  // Read after Pan, so Clear has to keep the current view, not go back to the constructor's.
  const long double re = m.centerRe, span = m.spanRe;
  const bool repaint = m.repaintAll;
  m.Clear();
  ExpectFresh(m);
  EXPECT_EQ(m.centerRe, re);
  EXPECT_EQ(m.spanRe, span);
  EXPECT_EQ(m.colorID, 2);
  EXPECT_EQ(m.repaintAll, repaint);
  testutil::ExpectModelInvariants(m);
}

}  // namespace
