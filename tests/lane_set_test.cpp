// The lane set every lane kernel loads, steps and stores through: which orbits the lanes
// take from a row or from border samples, what goes back, and where the tested lockstep
// stops.
#include "model/lane_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/kernels.h"
#include "model/packs.h"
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
class LaneSetTest : public ::testing::Test {};
// Three lanes at least: two orbits and one idle lane.
using Packs = ::testing::Types<PackOf<lanes::Chains<long double, 3>, long double, 3>,
                               PackOf<lanes::Vector<float, 4>, float, 4>,
                               PackOf<lanes::Vector<double, 4>, double, 4>>;
TYPED_TEST_SUITE(LaneSetTest, Packs);

// Five pixels of one row with distinct state.
template <typename T>
struct FiveColumns {
  std::vector<T> zr{T(0.5), T(-0.25), T(0.125), T(1.5), T(-1)};
  std::vector<T> zi{T(0.75), T(0.375), T(-0.5), T(0.25), T(2)};
  std::vector<T> cr{T(-1), T(-0.5), T(0.25), T(-0.75), T(0.3)};
  std::vector<unsigned char> active{1, 1, 1, 1, 1};
  std::vector<int> k{7, 8, 9, 10, 11};
  kernels::RowState<T> State() {
    return {zr.data(), zi.data(), active.data(), k.data(), cr.data(), T(0.125), 5};
  }
};

// Only the wanted pixels are taken, in column order, each with its own state and a fresh
// cycle watch; a lane with none left idles at z = c = 0, which never escapes.
TYPED_TEST(LaneSetTest, LoadTakesWantedPixelsInOrderAndIdlesAtTheFixedPoint) {
  using T = typename TypeParam::Scalar;
  constexpr int L = TypeParam::kLanes;
  FiveColumns<T> cols;
  const auto row = cols.State();
  const lanes::RowSource<T> source{row};
  lanes::LaneSet<typename TypeParam::Pack, T, L> s;
  auto wanted = [](int c) { return c == 1 || c == 3; };
  for (int l = 0; l < L; ++l) s.Load(source, l, wanted);
  EXPECT_EQ(s.live, 2);
  const int columns[] = {1, 3};
  for (int l = 0; l < 2; ++l) {
    const int c = columns[l];
    EXPECT_EQ(s.item[l], c);
    EXPECT_TRUE(SameBits<T>(s.zr[l], cols.zr[c]) && SameBits<T>(s.zi[l], cols.zi[c]));
    EXPECT_TRUE(SameBits<T>(s.cr[l], cols.cr[c]) && SameBits<T>(s.ci[l], row.ci));
    EXPECT_EQ(s.k[l], cols.k[c]);
    EXPECT_EQ(s.watch[l].savedK, cols.k[c]);
    EXPECT_TRUE(SameBits(s.watch[l].savedRe, cols.zr[c]));
  }
  for (int l = 2; l < L; ++l) {
    EXPECT_TRUE(s.Idle(l));
    EXPECT_TRUE(SameBits<T>(s.zr[l], T(0)) && SameBits<T>(s.zi[l], T(0)));
    EXPECT_TRUE(SameBits<T>(s.cr[l], T(0)) && SameBits<T>(s.ci[l], T(0)));
  }
}

// A stored lane puts its iterate and count back into its own column and clears the
// active flag only when it escaped; the other columns stay as they were.
TYPED_TEST(LaneSetTest, StoreWritesItsOwnColumnAndClearsActiveOnlyOnEscape) {
  using T = typename TypeParam::Scalar;
  constexpr int L = TypeParam::kLanes;
  FiveColumns<T> cols;
  const auto row = cols.State();
  const lanes::RowSource<T> source{row};
  lanes::LaneSet<typename TypeParam::Pack, T, L> s;
  auto wanted = [](int c) { return c == 1 || c == 3; };
  for (int l = 0; l < L; ++l) s.Load(source, l, wanted);
  s.k[0] = 40;
  s.k[1] = 50;
  s.Store(source, 0, T(0.0625), T(-0.0625), false);
  s.Store(source, 1, T(3), T(-2), true);
  EXPECT_EQ(s.live, 0);
  const FiveColumns<T> before;
  for (int c : {0, 2, 4}) {
    EXPECT_TRUE(SameBits(cols.zr[c], before.zr[c]) && SameBits(cols.zi[c], before.zi[c]));
    EXPECT_EQ(cols.k[c], before.k[c]);
    EXPECT_EQ(cols.active[c], 1);
  }
  EXPECT_TRUE(SameBits(cols.zr[1], T(0.0625)) && SameBits(cols.zi[1], T(-0.0625)));
  EXPECT_EQ(cols.k[1], 40);
  EXPECT_EQ(cols.active[1], 1);
  EXPECT_TRUE(SameBits(cols.zr[3], T(3)) && SameBits(cols.zi[3], T(-2)));
  EXPECT_EQ(cols.k[3], 50);
  EXPECT_EQ(cols.active[3], 0);
}

// Border samples each bring their own c, imaginary part included; those at or past the
// bound are passed over.
TYPED_TEST(LaneSetTest, SamplesBringTheirOwnC) {
  using T = typename TypeParam::Scalar;
  constexpr int L = TypeParam::kLanes;
  const lanes::Sample<T> samples[] = {{T(0.5), T(0.25), T(-1), T(0.5), 3},
                                      {T(0.25), T(0.5), T(0.2), T(-0.4), 30},
                                      {T(-0.5), T(0.125), T(0.1), T(0.7), 5}};
  const lanes::SampleSource<T> source{samples, 3};
  lanes::LaneSet<typename TypeParam::Pack, T, L> s;
  const int best = 20;
  auto wanted = [&](int i) { return samples[i].k < best; };
  for (int l = 0; l < L; ++l) s.Load(source, l, wanted);
  EXPECT_EQ(s.live, 2);
  const int taken[] = {0, 2};
  for (int l = 0; l < 2; ++l) {
    const auto& p = samples[taken[l]];
    EXPECT_EQ(s.item[l], taken[l]);
    EXPECT_TRUE(SameBits<T>(s.zr[l], p.zr) && SameBits<T>(s.zi[l], p.zi));
    EXPECT_TRUE(SameBits<T>(s.cr[l], p.cr) && SameBits<T>(s.ci[l], p.ci));
    EXPECT_EQ(s.k[l], p.k);
  }
  EXPECT_TRUE(s.Idle(2));
}

// The lockstep runs to the bound of the lane nearest it, whatever count an idle lane was
// left with, and stops before the step at which any lane fails the escape test; every
// lane has then taken exactly the scalar steps.
TYPED_TEST(LaneSetTest, StepTestedStopsAtTheNearestBoundOrBeforeAnEscape) {
  using T = typename TypeParam::Scalar;
  constexpr int L = TypeParam::kLanes;
  struct Case {
    T cr0;
    int bound, steps;
  };
  // c = -1 circles 0, -1; c = 1 runs 0, 1, 2, 5 and fails the test before its fourth step.
  const Case cases[] = {{T(-1), 14, 10}, {T(-1), 40, lanes::kChunk}, {T(1), 40, 3}};
  for (const Case& t : cases) {
    std::vector<T> zr{T(0), T(0)}, zi{T(0), T(0)}, cr{t.cr0, T(-0.5)};
    std::vector<unsigned char> active{1, 1};
    std::vector<int> k{4, 2};
    const kernels::RowState<T> row{zr.data(), zi.data(), active.data(), k.data(), cr.data(),
                                   T(0),      2};
    lanes::LaneSet<typename TypeParam::Pack, T, L> s;
    auto all = [](int) { return true; };
    for (int l = 0; l < L; ++l) s.Load(lanes::RowSource<T>{row}, l, all);
    s.k[2] = t.bound;  // as left by an orbit stored at the bound
    ASSERT_EQ(s.StepTested(t.bound, T(4)), t.steps) << "bound " << t.bound;
    for (int l = 0; l < 2; ++l) {
      T a = zr[l], b = zi[l];
      for (int j = 0; j < t.steps; ++j) kernels::Iterate(a, b, cr[l], row.ci);
      EXPECT_TRUE(SameBits<T>(s.zr[l], a) && SameBits<T>(s.zi[l], b)) << "lane " << l;
    }
  }
}

}  // namespace
