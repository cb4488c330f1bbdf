// The interleaved lane kernels and the exact cycle shortcut behind Jump and GetVisIter,
// driven through the model and on hand-made rows, against the scalar reference bit for bit.
#include "model/fast_kernels.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/block_row.h"
#include "model/kernels.h"
#include "model/lane_set.h"
#include "model/look_ahead_samples.h"
#include "model/mandel_model.h"
#include "model/packs.h"
#include "model/tested_row.h"
#include "reference.h"
#include "test_util.h"

namespace {

using testutil::SameBits;
using testutil::SamePixels;

template <typename T>
using Pixel = reference::Pixel<T>;

template <typename T>
class FastKernelsTest : public ::testing::Test {};
using NumberTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(FastKernelsTest, NumberTypes);

// Draws a number below n from the generator's raw output, which the standard fixes.
int Below(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

template <typename T>
T Pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[static_cast<std::size_t>(Below(rng, static_cast<int>(from.size())))];
}

// A pixel's state after single steps from the reset state to count k, or to its escape.
template <typename T>
Pixel<T> After(T cr, T ci, int k) {
  Pixel<T> p;
  reference::RunTo(p, cr, ci, k);
  return p;
}

template <typename T>
void Plant(MandelModel<T>& m, int i, const Pixel<T>& p) {
  m.zRe[i] = p.zr;
  m.zIm[i] = p.zi;
  m.pixIter[i] = p.k;
  m.active[i] = p.active ? 1 : 0;
}

// The reference picture of a model whose coordinate tables may have been set by hand.
template <typename T>
reference::Picture<T> Mirror(const MandelModel<T>& m) {
  auto p = testutil::PictureOf(m);
  p.colRe.assign(m.colRe.get(), m.colRe.get() + m.width);
  p.rowIm.assign(m.rowIm.get(), m.rowIm.get() + m.height);
  return p;
}

template <typename T>
bool SamePixel(const Pixel<T>& a, const Pixel<T>& b) {
  return a.k == b.k && a.active == b.active && SameBits(a.zr, b.zr) && SameBits(a.zi, b.zi);
}

template <typename T>
std::string Describe(const Pixel<T>& p) {
  char text[160];
  std::snprintf(text, sizeof text, "k %d %s z %.21Lg %.21Lg", p.k, p.active ? "active" : "escaped",
                static_cast<long double>(p.zr), static_cast<long double>(p.zi));
  return text;
}

// One row of pixel state handed straight to the row kernels.
template <typename T>
struct Row {
  std::vector<T> zr, zi, cr;
  std::vector<unsigned char> active;
  std::vector<int> k;
  T ci{};

  void Add(T c, const Pixel<T>& p) {
    cr.push_back(c);
    zr.push_back(p.zr);
    zi.push_back(p.zi);
    k.push_back(p.k);
    active.push_back(p.active ? 1 : 0);
  }
  int Width() const { return static_cast<int>(cr.size()); }
  Pixel<T> At(int x) const { return {zr[x], zi[x], k[x], active[x] != 0}; }
  kernels::RowState<T> State() {
    return {zr.data(), zi.data(), active.data(), k.data(), cr.data(), ci, Width()};
  }
  // Every pixel brought to count n, or to its escape, by single steps.
  std::vector<Pixel<T>> Expected(int n) const {
    std::vector<Pixel<T>> out;
    for (int x = 0; x < Width(); ++x) {
      Pixel<T> p = At(x);
      reference::RunTo(p, cr[x], ci, n);
      out.push_back(p);
    }
    return out;
  }
};

template <typename T>
::testing::AssertionResult SameRow(const Row<T>& row, const std::vector<Pixel<T>>& expected) {
  for (int x = 0; x < row.Width(); ++x)
    if (!SamePixel(row.At(x), expected[x]))
      return ::testing::AssertionFailure()
             << "column " << x << " of " << row.Width() << " (c "
             << static_cast<long double>(row.cr[x]) << " " << static_cast<long double>(row.ci)
             << "): " << Describe(row.At(x)) << ", expected " << Describe(expected[x]);
  return ::testing::AssertionSuccess();
}

// Jump's row work put together from the lane kernels of one pack: blocks below b, tested
// steps to a warm-up count, blocks for every pixel still going, tested steps to n. Each
// kernel on its own promises single-step results, so any such order must give them.
template <typename P, typename T, int L>
void LaneJump(const kernels::RowState<T>& row, int n, int b, int warmup) {
  lanes::BlockRow<P, T, L>(row, n, b, T(4));
  if (n > warmup) {
    lanes::TestedRow<P, T, L>(row, warmup, T(4));
    lanes::BlockRow<P, T, L>(row, n, n, T(4));
  }
  lanes::TestedRow<P, T, L>(row, n, T(4));
}

// The same with the one-pixel tested steps in place of the packed ones.
template <typename T>
void OnePixelTestedJump(const kernels::RowState<T>& row, int n, int b, int warmup) {
  lanes::BlockRow<lanes::Chains<T, 2>, T, 2>(row, n, b, T(4));
  if (n > warmup) {
    lanes::TestedRowScalar(row, warmup, T(4));
    lanes::BlockRow<lanes::Chains<T, 2>, T, 2>(row, n, n, T(4));
  }
  lanes::TestedRowScalar(row, n, T(4));
}

template <typename T>
void ProductionJump(const kernels::RowState<T>& row, int n, int b, int) {
  kernels::FastJumpRow(row, n, b, T(4));
}

// The counting variant the benchmarks use must give the same bits.
void CountedJump(const kernels::RowState<long double>& row, int n, int b, int) {
  kernels::CountedJumpRow(row, n, b, 4.0L);
}

// Tested steps alone, checkpoints every chunk: cycles found inside tested chunks only.
template <typename T>
void TestedOnlyJump(const kernels::RowState<T>& row, int n, int, int) {
  lanes::TestedRowScalar(row, n, T(4));
}

template <typename T>
struct RowKernel {
  const char* name;
  void (*run)(const kernels::RowState<T>&, int n, int b, int warmup);
};

// The kernels as built for the model, and lane counts that the model does not use, so
// that every refill and tail of a pack is exercised.
template <typename T>
std::vector<RowKernel<T>> RowKernels() {
  using lanes::Chains;
  std::vector<RowKernel<T>> out = {
      {"FastJumpRow", &ProductionJump<T>},
      {"1 chain", &LaneJump<Chains<T, 1>, T, 1>},
      {"2 chains", &LaneJump<Chains<T, 2>, T, 2>},
      {"3 chains", &LaneJump<Chains<T, 3>, T, 3>},
      {"5 chains", &LaneJump<Chains<T, 5>, T, 5>},
      {"one-pixel tested steps", &OnePixelTestedJump<T>},
      {"tested steps only", &TestedOnlyJump<T>},
  };
  if constexpr (sizeof(T) > 8) out.push_back({"CountedJumpRow", &CountedJump});
  if constexpr (sizeof(T) == 4) out.push_back({"vector 4", &LaneJump<lanes::Vector<T, 4>, T, 4>});
  if constexpr (sizeof(T) == 8) out.push_back({"vector 2", &LaneJump<lanes::Vector<T, 2>, T, 2>});
  return out;
}

template <typename T>
using LookAheadKernel = int (*)(const lanes::Sample<T>*, int count, int best);

template <typename P, typename T, int L>
int LaneLookAhead(const lanes::Sample<T>* s, int count, int best) {
  return lanes::LookAheadSamples<P, T, L>(s, count, best, T(4));
}

template <typename T>
int ProductionLookAhead(const lanes::Sample<T>* s, int count, int best) {
  return kernels::FastLookAhead(s, count, best, T(4));
}

template <typename T>
std::vector<LookAheadKernel<T>> LookAheadKernels() {
  using lanes::Chains;
  std::vector<LookAheadKernel<T>> out = {&ProductionLookAhead<T>,
                                         &LaneLookAhead<Chains<T, 1>, T, 1>,
                                         &LaneLookAhead<Chains<T, 3>, T, 3>};
  if constexpr (sizeof(T) == 4) out.push_back(&LaneLookAhead<lanes::Vector<T, 4>, T, 4>);
  if constexpr (sizeof(T) == 8) out.push_back(&LaneLookAhead<lanes::Vector<T, 2>, T, 2>);
  return out;
}

// The look-ahead of one sample after another, written out from the reference's rules.
template <typename T>
int ReferenceLookAhead(const std::vector<lanes::Sample<T>>& samples, int best) {
  for (const auto& s : samples) {
    Pixel<T> p{s.zr, s.zi, s.k, true};
    while (p.k < best) {
      if (p.zr * p.zr + p.zi * p.zi > T(4)) {
        best = p.k;
        break;
      }
      reference::StepPixel(p, s.cr, s.ci);
    }
  }
  return best;
}

// Points whose orbits become exactly periodic in every type (periods 1 to 128, some after
// long transients), come close to a cycle without repeating within the counts used, or
// escape late.
struct Orbit {
  const char* name;
  long double re, im;
  bool periodic;  // repeats exactly, in every type, before count 20000
};
constexpr Orbit kOrbits[] = {
    {"0", 0.0L, 0.0L, true},
    {"-0.2", -0.2L, 0.0L, true},
    {"0.25 - 1e-3", 0.25L - 1e-3L, 0.0L, true},
    {"0.25 - 1e-6, long transient", 0.25L - 1e-6L, 0.0L, true},
    {"-1, period 2 from the start", -1.0L, 0.0L, true},
    {"-1.1", -1.1L, 0.0L, true},
    {"-0.9 + 0.1i", -0.9L, 0.1L, true},
    {"-1.7549, period 3", -1.7549L, 0.0L, true},
    {"rabbit, period 3", -0.1226L, 0.7449L, true},
    {"-1.3107, period 4", -1.3107L, 0.0L, true},
    {"0.2822 + 0.5301i", 0.2822L, 0.5301L, true},
    {"-0.5043 + 0.5627i, period 5", -0.5043L, 0.5627L, true},
    {"-1.625", -1.625L, 0.0L, true},
    {"-1.476, period 6", -1.476L, 0.0L, true},
    {"-0.6216 + 0.4249i, period 7", -0.6216L, 0.4249L, true},
    {"-1.38, period 8", -1.38L, 0.0L, true},
    {"-1.39, period 8 or 16", -1.39L, 0.0L, true},
    {"-1.401, period 64 or 128", -1.401L, 0.0L, true},
    {"i, preperiodic", 0.0L, 1.0L, true},
    {"-2, the tip: |z|^2 = 4", -2.0L, 0.0L, true},
    {"-0.74 + 0.1i, slow spiral", -0.74L, 0.1L, false},
    {"-0.75 + 1e-4i, parabolic neighbour", -0.75L, 1e-4L, false},
    {"0.25, parabolic", 0.25L, 0.0L, false},
    {"-0.75, parabolic", -0.75L, 0.0L, false},
    {"Feigenbaum point", -1.4011551890L, 0.0L, false},
    {"-1.8, chaotic", -1.8L, 0.0L, false},
    {"0.2501, escapes at 312", 0.2501L, 0.0L, false},
    {"0.25 + 1e-6, escapes after 3000", 0.25L + 1e-6L, 0.0L, false},
    {"-0.745 + 0.11i, escapes near 385", -0.745L, 0.11L, false},
};

// Whether the reference orbit of c repeats an iterate bit for bit by count `by`.
template <typename T>
bool RepeatsBy(T cr, T ci, int by) {
  const Pixel<T> at = After(cr, ci, by);
  Pixel<T> p = at;
  for (int j = 0; j < 200; ++j) {
    reference::StepPixel(p, cr, ci);
    if (SameBits(p.zr, at.zr) && SameBits(p.zi, at.zi)) return p.active;
  }
  return false;
}

// A row of one point whose pixels start at the counts 0 to 39, so that one Jump(n) lands
// the lanes on the cycle at 40 different phases and distances; with `bounded` the last
// pixel is an escaped one with a large count, which makes GetVisIter, and so the
// test-free blocks, reach far.
constexpr int kStarts = 40;

template <typename T>
std::unique_ptr<MandelModel<T>> OrbitRow(const Orbit& o, bool bounded) {
  auto model = std::make_unique<MandelModel<T>>(kStarts + 1, 1, 0.0L, 0.0L, 1.0L, 1.0L);
  MandelModel<T>& m = *model;
  const T cr = static_cast<T>(o.re), ci = static_cast<T>(o.im);
  std::fill_n(m.colRe.get(), kStarts + 1, cr);
  m.rowIm[0] = ci;
  for (int x = 0; x <= kStarts; ++x) Plant(m, x, After(cr, ci, x == kStarts ? 600 : x));
  if (bounded) Plant(m, kStarts, Pixel<T>{T(3), T(0), 9000, false});
  return model;
}

TYPED_TEST(FastKernelsTest, JumpAlongPeriodicAndNearlyPeriodicOrbits) {
  using T = TypeParam;
  // Ascending, so that one reference run serves both the fresh jumps and the chain.
  const int targets[] = {-2, 0, 1, 16, 17, 33, 40, 64, 100, 129, 257, 313, 1003, 3141, 4099, 25013};
  for (const Orbit& o : kOrbits) {
    SCOPED_TRACE(o.name);
    if (o.periodic) {
      ASSERT_TRUE(RepeatsBy(static_cast<T>(o.re), static_cast<T>(o.im), 20000));
    }
    for (bool bounded : {false, true}) {
      SCOPED_TRACE(bounded ? "bound 9000" : "no bound");
      // Each target straight from the start, and all of them one after another.
      const auto chain = OrbitRow<T>(o, bounded);
      auto ref = Mirror(*chain);
      for (int n : targets) {
        if (bounded && n > 9000) break;
        SCOPED_TRACE(n);
        ref.Jump(n);
        const auto m = OrbitRow<T>(o, bounded);
        m->Jump(n);
        ASSERT_TRUE(SamePixels(*m, ref));
        chain->Jump(n);
        ASSERT_TRUE(SamePixels(*chain, ref));
      }
      // Single passes carry on from where the shortcut left the iterate.
      for (int s = 0; s < 5; ++s) {
        chain->Step();
        ref.Step();
      }
      ASSERT_TRUE(SamePixels(*chain, ref));
    }
  }
}

TYPED_TEST(FastKernelsTest, RowKernelsOnMixedRowsOfEveryWidth) {
  using T = TypeParam;
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  std::vector<T> specials;
  for (const Orbit& o : kOrbits) specials.push_back(static_cast<T>(o.re));
  for (T c :
       {T(0.26), T(0.5), T(1.5), T(-2.1), T(3), T(-0.0), std::numeric_limits<T>::denorm_min()})
    specials.push_back(c);
  const std::vector<T> imaginaries = {T(0), T(-0.0), T(1e-4), T(0.1), T(0.7449), T(-0.5627), T(1)};
  const std::vector<int> targets = {0, 1, 15, 16, 17, 31, 32, 33, 48, 100, 517, 2000, 4000};
  const auto kernelsOfT = RowKernels<T>();
  std::mt19937 rng(2024);
  for (int width : {1, 2, 3, 5, 7, 9, 15, 17, 31, 33}) {
    for (int round = 0; round < 6; ++round) {
      Row<T> row;
      row.ci = Pick(rng, imaginaries);
      const int n = Pick(rng, targets);
      for (int x = 0; x < width; ++x) {
        const int kind = Below(rng, 20);
        T cr = kind < 9 ? Pick(rng, specials) : static_cast<T>(-2.0L + Below(rng, 2501) / 1000.0L);
        int start = Below(rng, 3) == 0   ? 0
                    : Below(rng, 4) == 0 ? 100 + Below(rng, 600)
                                         : Below(rng, 50);
        if (kind == 19) start = n + Below(rng, 40);  // already at or beyond n
        Pixel<T> p = After(cr, row.ci, start);
        if (kind == 18) p = {Pick(rng, std::vector<T>{nan, -nan, inf, T(1e18)}), T(0), start, true};
        if (kind == 17) cr = nan;
        if (kind == 16)  // an iterate no orbit from 0 need reach, inside the radius or just out
          p = {static_cast<T>(Below(rng, 4001) / 1000.0L - 2),
               static_cast<T>(Below(rng, 2001) / 1000.0L - 1), start, true};
        row.Add(cr, p);
      }
      const auto expected = row.Expected(n);
      const int bounds[] = {0, 16, 17, n, Below(rng, n + 1)};
      for (const auto& kernel : kernelsOfT)
        for (int b : bounds)
          for (int warmup : {0, 7, 32}) {
            SCOPED_TRACE(::testing::Message()
                         << kernel.name << ", width " << width << ", round " << round << ", n " << n
                         << ", b " << b << ", warm-up " << warmup);
            Row<T> r = row;
            kernel.run(r.State(), n, std::min(b, n), warmup);
            ASSERT_TRUE(SameRow(r, expected));
          }
    }
  }
}

// NaN and infinite iterates never escape or are found escaped at once; a NaN never equals
// a saved iterate, so the cycle shortcut must leave such orbits to run their course.
// Each pixel holds one kind of NaN: where two different NaNs meet in one operation, IEEE
// arithmetic leaves open which comes out, so their bits depend on the compiler's operand
// order (every NaN an orbit can produce by itself is the processor's default one).
TYPED_TEST(FastKernelsTest, NonFiniteIteratesInActivePixels) {
  using T = TypeParam;
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  const T big = std::numeric_limits<T>::max();
  const T snan = std::numeric_limits<T>::signaling_NaN();
  const T planted[][2] = {{nan, T(0)},    {T(0), nan},   {nan, nan},  {-nan, -nan},
                          {snan, T(0)},   {T(0), -snan}, {T(0), inf}, {-inf, T(0)},
                          {inf, nan},     {big, T(0)},   {T(0), big}, {T(1e18), T(1e18)},
                          {nan, T(-0.0)}, {T(0.5), -inf}};
  constexpr int kPlanted = sizeof planted / sizeof planted[0];
  for (bool bounded : {false, true}) {
    SCOPED_TRACE(bounded ? "bound 5000" : "no bound");
    // Two rows: the planted iterates at counts 0 and 40 among periodic and slow pixels
    // of the main cardioid and the period-2 bulb.
    MandelModel<T> m(kPlanted + 3, 2, -0.5L, 0.0L, 1.0L, 0.1L);
    for (int x = 0; x < m.width; ++x) m.colRe[x] = static_cast<T>(x % 2 ? -1.1L : -0.2L);
    m.colRe[kPlanted] = T(-0.75);
    m.rowIm[0] = T(0);
    m.rowIm[1] = T(0.0001);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < kPlanted; ++x)
        Plant(m, y * m.width + x, Pixel<T>{planted[x][0], planted[x][1], 40 * y, true});
    if (bounded) Plant(m, m.width + kPlanted + 2, Pixel<T>{T(3), T(0), 5000, false});
    auto ref = Mirror(m);
    for (int n : {0, 1, 16, 17, 40, 41, 57, 300, 3001, 6007}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(m.GetVisIter(10000), ref.VisIter(10000));
      m.Jump(n);
      ref.Jump(n);
      ASSERT_TRUE(SamePixels(m, ref));
    }
  }
}

// -0 and +0 are different iterates: with ci = -0 the sign of a zero zIm follows that of
// zRe, so c = -1 has period 2 in value but 4 in bits, and -1.39 and -1.401 (periods 16 and
// 64 or more) may double theirs too; an equality that ignores the sign lands on the
// wrong zero.
TYPED_TEST(FastKernelsTest, SignedZeros) {
  using T = TypeParam;
  const T zero = T(0), negZero = T(-0.0);
  const T reals[] = {T(-1),      zero,       negZero,  T(-2),    T(-0.2),
                     T(-1.7549), T(-1.3107), T(-1.39), T(-1.401)};
  constexpr int kReals = sizeof reals / sizeof reals[0];
  const T escaping[] = {T(0.2501), T(0.251), T(0.252), T(0.253), T(0.255), T(0.26), T(0.28)};
  const T starts[][2] = {{zero, zero}, {negZero, zero}, {zero, negZero}, {negZero, negZero}};
  const auto kernelsOfT = RowKernels<T>();
  for (T ci : {zero, negZero}) {
    // Every start one to three steps on as well, and between them pixels that escape at
    // counts from 30 to 312, cutting the lanes' runs short, so that cycles are seen at
    // every distance.
    Row<T> row;
    row.ci = ci;
    int added = 0;
    for (T cr : reals)
      for (const auto& z : starts)
        for (int s = 0; s < 4; ++s) {
          Pixel<T> p{z[0], z[1], 0, true};
          reference::RunTo(p, cr, ci, s);
          row.Add(cr, p);
          if (++added % 5 == 0) row.Add(escaping[added / 5 % 7], Pixel<T>{});
        }
    for (int n : {1, 2, 3, 5, 17, 33, 66, 67, 1002, 1003, 3001, 3002}) {
      const auto expected = row.Expected(n);
      for (const auto& kernel : kernelsOfT)
        for (int b : {0, n}) {
          SCOPED_TRACE(::testing::Message()
                       << kernel.name << ", ci " << (std::signbit(ci) ? "-0" : "+0") << ", n " << n
                       << ", b " << b);
          Row<T> r = row;
          kernel.run(r.State(), n, b, 32);
          ASSERT_TRUE(SameRow(r, expected));
        }
    }
  }
  // The fixture does tell the zeros apart: c = -1 - 0i from 0 is at -0i after 1002 steps.
  EXPECT_TRUE(std::signbit(After(T(-1), negZero, 1002).zi));
  EXPECT_FALSE(std::signbit(After(T(-1), negZero, 1004).zi));

  // The same through the model, with the bound large and without.
  for (bool bounded : {false, true}) {
    MandelModel<T> m(kReals, 4, -1.0L, 0.0L, 1.0L, 1.0L);
    std::copy(std::begin(reals), std::end(reals), m.colRe.get());
    for (int y = 0; y < 4; ++y) {
      m.rowIm[y] = y % 2 ? negZero : zero;
      for (int x = 0; x < kReals; ++x)
        Plant(m, y * kReals + x, Pixel<T>{starts[y][0], starts[y][1], 0, true});
    }
    if (bounded) Plant(m, kReals + 3, Pixel<T>{T(3), T(0), 3000, false});
    auto ref = Mirror(m);
    for (int n : {3, 50, 51, 1002, 1003, 2001, 2002}) {
      SCOPED_TRACE(::testing::Message() << (bounded ? "bound 3000, n " : "no bound, n ") << n);
      m.Jump(n);
      ref.Jump(n);
      ASSERT_TRUE(SamePixels(m, ref));
    }
  }
}

// The count at which the reference orbit of c first lands on its cycle, and the cycle's
// least period; {-1, 0} if it does not repeat by `by`.
template <typename T>
std::pair<int, int> CycleOf(T cr, T ci, int by) {
  std::vector<Pixel<T>> orbit(1);
  for (int k = 0; k < by && orbit.back().active; ++k) {
    Pixel<T> p = orbit.back();
    reference::StepPixel(p, cr, ci);
    for (int j = 0; j <= k; ++j)
      if (SameBits(orbit[j].zr, p.zr) && SameBits(orbit[j].zi, p.zi) && p.active)
        return {j, k + 1 - j};
    orbit.push_back(p);
  }
  return {-1, 0};
}

// Pixels of one periodic point started so that the orbit's first repeat falls at every
// position within a test-free block and within a tested chunk, and on both sides of the
// warm-up count; targets just before, at and after the repeat, and far beyond it. Every
// kernel must give the single steps' bits, and the row kernels of Jump must find the
// cycle within a few blocks of the repeat.
TYPED_TEST(FastKernelsTest, RepeatsAtEveryPositionInBlocksAndChunks) {
  using T = TypeParam;
  // Pixels of the default view (centre -0.5, 192 pixels to the unit) whose orbits land
  // on cycles of periods 1 to 60 after 140 to 1400 steps, in every type.
  const int pixels[][2] = {{417, 125}, {372, 124}, {385, 84}, {432, 128}, {317, 127},
                           {393, 72},  {440, 121}, {386, 84}, {360, 118}, {386, 41},
                           {413, 117}, {426, 118}, {395, 69}, {457, 143}, {315, 124}};
  const auto kernelsOfT = RowKernels<T>();
  for (const auto& px : pixels) {
    SCOPED_TRACE(::testing::Message() << "pixel " << px[0] << ", " << px[1]);
    const T cr = static_cast<T>(-0.5L + (px[0] - 320) / 192.0L);
    const T ci = static_cast<T>((px[1] - 240) / 192.0L);
    const auto [mu, period] = CycleOf(cr, ci, 6000);
    ASSERT_GE(mu, 100);
    // The first repeat, at count mu + period, lands 0 to 47 counts after each start.
    Row<T> row;
    row.ci = ci;
    for (int j = 0; j < 48; ++j) row.Add(cr, After(cr, ci, std::max(0, mu + period - j)));
    const int repeat = mu + period;
    for (int n : {repeat - 1, repeat, repeat + 1, repeat + 17, repeat + 40, repeat + 1000}) {
      const auto expected = row.Expected(n);
      for (const auto& kernel : kernelsOfT)
        for (int b : {0, n}) {
          SCOPED_TRACE(::testing::Message() << kernel.name << ", n " << n << ", b " << b);
          Row<T> r = row;
          kernel.run(r.State(), n, b, 32);
          ASSERT_TRUE(SameRow(r, expected));
        }
    }
    if constexpr (sizeof(T) > 8) {
      // Found at a block end at most 16 times the period's odd part after the repeat,
      // then one period of tested steps and less than one more.
      Row<T> r = row;
      const int n = repeat + 5000;
      const long long applied = kernels::CountedJumpRow(r.State(), n, 0, T(4));
      ASSERT_TRUE(SameRow(r, r.Expected(n)));
      int odd = period;
      while (odd % 2 == 0 && odd > 1) odd /= 2;
      long long most = 0;
      for (int x = 0; x < row.Width(); ++x)
        most += std::max(0, repeat - row.k[x]) + 16 * (odd + 2) + 2 * period + 32;
      EXPECT_LE(applied, most) << "mu " << mu << ", period " << period;
    }
  }
}

// Full rows of the default view through the set, its border and the outside, jumped by
// the kernels as the model runs them: orbits of every kind at once, hash collisions in
// the index of checkpoints among them.
TEST(FastKernelsViewTest, RowsOfTheDefaultView) {
  using T = long double;
  const auto colRe = reference::Axis<T>(-0.5L, 2.5L * 640 / 480, 640);
  const auto rowIm = reference::Axis<T>(0.0L, 2.5L, 480);
  for (int y : {240, 227, 199, 151}) {
    Row<T> row;
    row.ci = rowIm[static_cast<std::size_t>(y)];
    for (int x = 0; x < 640; ++x) row.Add(colRe[static_cast<std::size_t>(x)], Pixel<T>{});
    for (int n : {517, 2900}) {
      SCOPED_TRACE(::testing::Message() << "row " << y << ", n " << n);
      const auto expected = row.Expected(n);
      Row<T> r = row;
      kernels::FastJumpRow(r.State(), n, 1, T(4));
      ASSERT_TRUE(SameRow(r, expected));
      r = row;
      lanes::TestedRowScalar(r.State(), n, T(4));
      ASSERT_TRUE(SameRow(r, expected));
    }
  }
}

// After a pan the carried pixels can hold a large escape count while new pixels escape
// early or turn periodic in the middle of a block: blocks must neither pass over an
// escape nor a cycle's count.
TYPED_TEST(FastKernelsTest, BlocksWhenTheBoundOverestimates) {
  using T = TypeParam;
  const long double reals[] = {-0.2L, 1.5L, 0.26L, -1.0L, 0.2501L, -1.7549L, 0.5L, -0.75L, -1.0L};
  const long double imaginaries[] = {0.0L, -0.0L, 1e-3L, -0.05L, 0.01L, 0.1L, -0.2L};
  auto make = [&] {
    auto m = std::make_unique<MandelModel<T>>(9, 7, -0.5L, 0.0L, 1.0L, 1.0L);
    for (int x = 0; x < 9; ++x) m->colRe[x] = static_cast<T>(reals[x]);
    for (int y = 0; y < 7; ++y) m->rowIm[y] = static_cast<T>(imaginaries[y]);
    Plant(*m, 3 * 9 + 4, Pixel<T>{T(3), T(0), 6000, false});
    return m;
  };
  ASSERT_EQ(make()->GetVisIter(10000), 6000);  // the border samples are all interior points
  const auto chain = make();
  auto chainRef = Mirror(*chain);
  for (int n : {2, 20, 33, 100, 313, 1000, 5983, 5984, 5985, 6000, 8000}) {
    SCOPED_TRACE(n);
    const auto m = make();
    auto ref = Mirror(*m);
    m->Jump(n);
    ref.Jump(n);
    ASSERT_TRUE(SamePixels(*m, ref));
    chain->Jump(n);
    chainRef.Jump(n);
    ASSERT_TRUE(SamePixels(*chain, chainRef));
  }
}

// Batches of border samples: escapes at the same count, the bound lowered while other
// samples are in flight, samples at or above the bound, NaN, periodic and slow orbits;
// the result is the reference's whatever the order of the samples.
TYPED_TEST(FastKernelsTest, LookAheadOfSampleBatches) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  // Points by what their samples do: turn periodic, run long without a cycle, escape
  // late, escape at once.
  const long double points[][4][2] = {
      {{-0.2L, 0.0L}, {-1.0L, 0.0L}, {-1.7549L, 0.0L}, {-0.1226L, 0.7449L}},
      {{0.25L, 0.0L}, {-1.8L, 0.0L}, {-0.75L, 1e-4L}, {-0.74L, 0.1L}},
      {{0.2501L, 0.0L}, {0.25L + 1e-6L, 0.0L}, {-0.745L, 0.11L}, {0.25L + 4e-6L, 0.0L}},
      {{0.5L, 0.0L}, {2.0L, 0.0L}, {-2.5L, 0.0L}, {0.0L, -1.1L}},
  };
  const int weights[] = {10, 5, 8, 1};  // periodic, slow, late, early
  const std::vector<int> bests = {1, 2, 17, 313, 3000, 10000, 10000, 10000};
  const auto kernelsOfT = LookAheadKernels<T>();
  std::mt19937 rng(99);
  for (int count : {0, 1, 2, 3, 5, 7, 9, 17, 33, 64}) {
    for (int round = 0; round < 6; ++round) {
      std::vector<lanes::Sample<T>> samples;
      while (static_cast<int>(samples.size()) < count) {
        int group = 0;
        for (int r = Below(rng, 24); r >= weights[group]; ++group) r -= weights[group];
        const auto& c = points[group][Below(rng, 4)];
        const T cr = static_cast<T>(c[0]), ci = static_cast<T>(c[1]);
        // Started from a count already reached, which may lie past its escape.
        Pixel<T> p = After(cr, ci, Below(rng, 3) == 0 ? 0 : Below(rng, 400));
        const int kind = Below(rng, 12);
        if (kind == 0) p = {nan, T(0), Below(rng, 50), true};
        if (kind == 1) p.k += 20000;  // at or above any bound
        samples.push_back({p.zr, p.zi, cr, ci, p.k});
        if (kind == 2 && static_cast<int>(samples.size()) < count)
          samples.push_back(samples.back());  // escapes at the same count, if at all
      }
      const int best = Pick(rng, bests);
      const int expected = ReferenceLookAhead(samples, best);
      for (int order = 0; order < 3; ++order) {
        if (order == 1) std::reverse(samples.begin(), samples.end());
        if (order == 2) std::shuffle(samples.begin(), samples.end(), rng);
        for (std::size_t f = 0; f < kernelsOfT.size(); ++f) {
          EXPECT_EQ(kernelsOfT[f](samples.data(), count, best), expected)
              << "kernel " << f << ", " << count << " samples, round " << round << ", order "
              << order << ", best " << best;
        }
      }
    }
  }
  // A late escape in flight in every lane when an early one, loaded after them, lowers
  // the bound; and the same count found by several lanes in one chunk.
  const T late = T(0.2501), early = T(0.5);
  std::vector<lanes::Sample<T>> batch;
  for (int s = 0; s < 9; ++s) batch.push_back({T(0), T(0), s == 7 ? early : late, T(0), 0});
  const int expected = ReferenceLookAhead(batch, 10000);
  ASSERT_LT(expected, 20);
  for (const auto& f : kernelsOfT) EXPECT_EQ(f(batch.data(), 9, 10000), expected);
  std::vector<lanes::Sample<T>> same(12, {T(0), T(0), late, T(0), 0});
  for (const auto& f : kernelsOfT)
    EXPECT_EQ(f(same.data(), 12, 10000), ReferenceLookAhead(same, 10000));
}

TYPED_TEST(FastKernelsTest, GetVisIterOnHandMadeStates) {
  using T = TypeParam;
  std::mt19937 rng(5);
  const long double centres[][2] = {{-0.5L, 0.0L},       {-0.745L, 0.11L}, {-1.75L, 0.0L},
                                    {-0.1226L, 0.7449L}, {0.25L, 0.0L},    {-0.2L, 0.0L}};
  for (int round = 0; round < 14; ++round) {
    // Wide rows give more than one batch of samples.
    const int w = round % 4 == 0 ? 530 : 1 + Below(rng, 40),
              h = round % 4 == 0 ? 1 : 1 + Below(rng, 30);
    const auto& c = centres[Below(rng, 6)];
    const long double span = std::pow(10.0L, -Below(rng, 40) / 10.0L);
    MandelModel<T> m(w, h, c[0], c[1], span, span);
    m.Jump(Below(rng, 300));
    for (int s = Below(rng, 4); s > 0; --s) m.Step();
    for (int i = 0; i < w * h; ++i) {
      const int kind = Below(rng, 30);
      if (kind == 0) m.pixIter[i] += 10000;  // beyond the limit
      if (kind == 1) m.zRe[i] = std::numeric_limits<T>::quiet_NaN();
      if (kind == 2) {  // escaped early, at a count another pixel may share
        m.active[i] = 0;
        m.zRe[i] = T(5);
        m.pixIter[i] = 40 + Below(rng, 3) * 10;
      }
    }
    auto ref = Mirror(m);
    for (int limit : {-5, 0, 1, 2, 3, 17, 41, 500, 10000, 30011}) {
      SCOPED_TRACE(::testing::Message()
                   << "round " << round << ", " << w << "x" << h << ", limit " << limit);
      ASSERT_EQ(m.GetVisIter(limit), ref.VisIter(limit));
      ASSERT_TRUE(SamePixels(m, ref));
    }
  }
}

// Every array of the model as bytes (long double compared on its value bits).
template <typename T>
std::vector<unsigned char> Bytes(const MandelModel<T>& m) {
  std::vector<unsigned char> out;
  auto add = [&](const void* p, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(p);
    out.insert(out.end(), b, b + size);
  };
  constexpr std::size_t kValueBytes = sizeof(T) == 16 ? 10 : sizeof(T);
  for (int i = 0; i < m.width * m.height; ++i) {
    add(&m.zRe[i], kValueBytes);
    add(&m.zIm[i], kValueBytes);
    add(&m.pixIter[i], sizeof(int));
    add(&m.active[i], 1);
  }
  return out;
}

TYPED_TEST(FastKernelsTest, OneThreadAndManyGiveTheSameBytes) {
  using T = TypeParam;
  const int saved = omp_get_max_threads();
  // Bulbs, filaments and the outside; rows of an odd length. The first run is also
  // checked against the reference.
  auto run = [](int threads, bool check) {
    omp_set_num_threads(threads);
    MandelModel<T> m(31, 19, -0.75L, 0.1L, 0.9L, 0.6L);
    auto ref = Mirror(m);
    std::vector<unsigned char> bytes;
    for (int n : {40, 300, 3000}) {
      m.Jump(n);
      m.Step();
      if (check) {
        ref.Jump(n);
        ref.Step();
        EXPECT_TRUE(SamePixels(m, ref)) << n;
      }
      const auto b = Bytes(m);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
  };
  const auto one = run(1, true);
  for (int threads : {2, 3, 5, 8, 19, 24}) EXPECT_TRUE(run(threads, false) == one) << threads;
  omp_set_num_threads(saved);
}

// Random small views near bulbs, filaments and the tip, driven by random passes and
// jumps forwards and backwards; the reference is compared after every operation.
TYPED_TEST(FastKernelsTest, RandomStepsAndJumps) {
  using T = TypeParam;
  const long double centres[][2] = {
      {-0.5L, 0.0L}, {-0.745L, 0.11L}, {-1.7549L, 0.0L}, {-0.1226L, 0.7449L}, {0.25L, 0.0L},
      {-2.0L, 0.0L}, {-1.3107L, 0.0L}, {-0.75L, 1e-4L},  {-1.401L, 0.0L},     {0.0L, 1.0L}};
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed);
    const int w = 1 + Below(rng, 16), h = 1 + Below(rng, 12);
    const auto& c = centres[Below(rng, 10)];
    const long double span = std::pow(10.0L, -Below(rng, 70) / 10.0L);
    MandelModel<T> m(w, h, c[0], c[1], span * w / h, span);
    auto ref = Mirror(m);
    std::string trail;
    for (int op = 0; op < 30; ++op) {
      if (Below(rng, 10) < 3) {
        for (int s = 1 + Below(rng, 5); s > 0; --s) {
          m.Step();
          ref.Step();
        }
        trail += " Step";
      } else {
        const int n = Below(rng, 3006) - 5;
        m.Jump(n);
        ref.Jump(n);
        trail += " Jump(" + std::to_string(n) + ")";
      }
      ASSERT_TRUE(SamePixels(m, ref)) << "seed " << seed << ", " << w << "x" << h << ":" << trail;
    }
  }
}

// The shortcut makes counts near the end of int cheap to reach; no count on the way may
// pass that end. A pixel above n stays as it is, and a periodic one reaches INT_MAX at
// once. (One pixel of one type: the counts do not depend on T.)
TEST(FastKernelsEdgeTest, CountsNearTheEndOfInt) {
  MandelModel<long double> m(1, 1, -1.0L, 0.0L, 1.0L, 1.0L);    // z alternates 0, -1
  Plant(m, 0, Pixel<long double>{-1.0L, 0.0L, INT_MAX, true});  // INT_MAX is odd
  m.Jump(INT_MAX - 16);
  EXPECT_EQ(m.pixIter[0], INT_MAX);
  EXPECT_EQ(m.zRe[0], -1.0L);

  MandelModel<long double> fresh(1, 1, -1.0L, 0.0L, 1.0L, 1.0L);
  fresh.Jump(INT_MAX);
  EXPECT_EQ(fresh.pixIter[0], INT_MAX);
  EXPECT_EQ(fresh.active[0], 1);
  EXPECT_EQ(fresh.zRe[0], -1.0L);
  fresh.Jump(INT_MIN);
  EXPECT_EQ(fresh.pixIter[0], INT_MAX);
}

}  // namespace
