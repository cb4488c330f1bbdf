// The packs of the lane kernels: each lane computes the scalar bits, and the any-lane
// escape test sees a lane above the limit wherever it sits, for x87 chains and for vectors
// of one and two 16-byte pieces.
#include "model/packs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_util.h"

namespace {

using testutil::SameBits;

template <typename P, typename T, int L>
struct PackOf {
  using Pack = P;
  using Scalar = T;
  static constexpr int kLanes = L;
};

template <typename K>
class PacksTest : public ::testing::Test {};
using Packs = ::testing::Types<
    PackOf<lanes::Chains<long double, 1>, long double, 1>,
    PackOf<lanes::Chains<long double, 2>, long double, 2>,
    PackOf<lanes::Chains<double, 3>, double, 3>, PackOf<lanes::Vector<float, 4>, float, 4>,
    PackOf<lanes::Vector<float, 8>, float, 8>, PackOf<lanes::Vector<double, 2>, double, 2>,
    PackOf<lanes::Vector<double, 4>, double, 4>>;
TYPED_TEST_SUITE(PacksTest, Packs);

// Every lane rounds as the scalar operation does, and no lane takes another's operator or
// operand.
TYPED_TEST(PacksTest, EachLaneGivesTheScalarBits) {
  using P = typename TypeParam::Pack;
  using T = typename TypeParam::Scalar;
  constexpr int L = TypeParam::kLanes;
  P a{}, b{};
  for (int i = 0; i < L; ++i) {
    a[i] = T(1) / T(3 + i);
    b[i] = T(-7) / T(11 + 2 * i);
  }
  const P sum = a + b, difference = a - b, product = a * b;
  for (int i = 0; i < L; ++i) {
    const T x = a[i], y = b[i];
    EXPECT_TRUE(SameBits<T>(sum[i], x + y)) << "lane " << i;
    EXPECT_TRUE(SameBits<T>(difference[i], x - y)) << "lane " << i;
    EXPECT_TRUE(SameBits<T>(product[i], x * y)) << "lane " << i;
  }
}

// One lane just above the limit is seen in every position; a lane at the limit, or NaN,
// never counts (a NaN iterate is never escaped).
TYPED_TEST(PacksTest, AnyAboveSeesOneLaneAnywhereAndNeverNaN) {
  using P = typename TypeParam::Pack;
  using T = typename TypeParam::Scalar;
  constexpr int L = TypeParam::kLanes;
  const T limit = T(4);
  const T above = std::nextafter(limit, std::numeric_limits<T>::infinity());
  const T nan = std::numeric_limits<T>::quiet_NaN();
  P at{}, notANumber{};
  for (int i = 0; i < L; ++i) {
    at[i] = limit;
    notANumber[i] = nan;
  }
  EXPECT_FALSE(lanes::AnyAbove(at, limit));
  EXPECT_FALSE(lanes::AnyAbove(notANumber, limit));
  for (int i = 0; i < L; ++i) {
    P m = at;
    m[i] = above;
    EXPECT_TRUE(lanes::AnyAbove(m, limit)) << "lane " << i;
    P n = notANumber;
    n[i] = above;
    EXPECT_TRUE(lanes::AnyAbove(n, limit)) << "lane " << i << " among NaNs";
  }
}

}  // namespace
