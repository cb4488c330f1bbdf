// GetVisIter: the escaped-pixel scan and the border sample, against the reference.
#include <gtest/gtest.h>

#include <random>

#include "model/mandel_model.h"
#include "test_util.h"

namespace {

using testutil::PictureOf;

// The fixture is empty: it only lets each test body run once for every number type in the list,
// with the type as TypeParam.
template <typename T>
class VisIterTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(VisIterTest, NumberTypes);

// The corner's c is about -2.17 with an imaginary part of size 1.25, so |c| is about 2.5 and the
// first step from zero already escapes. No Jump or Step comes before the call.
TYPED_TEST(VisIterTest, DefaultViewFindsTheCornerAtOnce) {
  MandelModel<TypeParam> m(640, 480, -0.5L, 0.0L, 2.5L * 640 / 480, 2.5L);
  EXPECT_EQ(m.GetVisIter(10000), 1);
}

// The whole view lies in the main cardioid, so nothing escapes and the answer is 0, both from the
// start state and after a Jump.
TYPED_TEST(VisIterTest, ViewInsideTheSetFindsNothing) {
  MandelModel<TypeParam> m(64, 48, -0.2L, 0.0L, 0.2L, 0.15L);
  EXPECT_EQ(m.GetVisIter(10000), 0);
  m.Jump(50);
  EXPECT_EQ(m.GetVisIter(10000), 0);
}

TYPED_TEST(VisIterTest, AnEscapedPixelBoundsTheResult) {
  using T = TypeParam;
  MandelModel<T> m(16, 16, -0.2L, 0.0L, 0.1L, 0.1L);
  // The three writes go together: an inactive pixel must hold a z outside the radius.
  m.active[5 * 16 + 6] = 0;  // an interior pixel, never sampled, escaped at 12
  m.pixIter[5 * 16 + 6] = 12;
  m.zRe[5 * 16 + 6] = T(3);
  EXPECT_EQ(m.GetVisIter(10000), 12);
  EXPECT_EQ(m.GetVisIter(12), 0);  // a count at or above the limit finds nothing
}

// Which pixels are sampled: make exactly one pixel escape early and see if it is found.
TYPED_TEST(VisIterTest, SampledPixels) {
  using T = TypeParam;
  // At 20x20 the hits lie on the border at multiples of 8 or at the last index; (8, 8) is inside
  // and missed. At height 8 the bottom row is not sampled.
  struct {
    int width, height, x, y;
    bool sampled;
  } cases[] = {
      {20, 20, 16, 0, true},  {20, 20, 19, 0, true},  {20, 20, 17, 0, false},
      {20, 20, 0, 8, true},   {20, 20, 19, 16, true}, {20, 20, 8, 8, false},
      {20, 20, 8, 19, true},  {20, 20, 3, 19, false}, {20, 17, 0, 16, true},
      {20, 8, 0, 7, false},   {20, 8, 8, 7, false},   {20, 8, 8, 0, true},
      {1, 20, 0, 8, true},    {1, 20, 0, 19, true},   {1, 20, 0, 3, false},
      {20, 1, 19, 0, true},   {9, 9, 8, 8, true},     {9, 9, 0, 4, false},
  };
  for (auto c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.x << ","
                                      << c.y);
    // Nothing in this view escapes by itself, so a nonzero result can only come from the planted
    // pixel.
    MandelModel<T> m(c.width, c.height, -0.2L, 0.0L, 0.1L, 0.1L);
    const int i = c.y * c.width + c.x;
    m.zRe[i] = T(3);  // active, outside the radius: found at its own count
    m.pixIter[i] = 3;
    EXPECT_EQ(m.GetVisIter(10000), c.sampled ? 3 : 0);
  }
}

TYPED_TEST(VisIterTest, MatchesReferenceAndChangesNothing) {
  using T = TypeParam;
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
    const long double re = -0.75L + (rng() % 100) / 400.0L, im = (rng() % 100) / 300.0L;
    const long double span = 0.02L + (rng() % 100) / 50.0L;
    MandelModel<T> m(w, h, re, im, span, span);
    m.Jump(static_cast<int>(rng() % 60));
    for (int s = 0; s < static_cast<int>(rng() % 5); ++s) m.Step();
    // Taken before the calls, so comparing against it afterwards also shows that GetVisIter left
    // counters and pixels alone.
    auto ref = PictureOf(m);
    for (int limit : {10000, 40, 2}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " limit " << limit);
      EXPECT_EQ(m.GetVisIter(limit), ref.VisIter(limit));
      EXPECT_TRUE(testutil::SamePixels(m, ref));
    }
  }
}

}  // namespace
