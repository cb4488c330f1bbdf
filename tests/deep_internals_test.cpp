// Unit tests of the deep model's stages: the BLA tree against direct composition, the
// nucleus search, the periodic reference, rebasing and the perturbation step, the centre
// strings and the change of delta type. Independent long double arithmetic is the oracle.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "deep/bla.h"
#include "deep/deep_model.h"
#include "deep/nucleus.h"
#include "deep/perturb_kernels.h"
#include "deep/reference.h"
#include "deep/tier.h"

namespace {

using Cx = std::complex<long double>;

// An orbit of c in long double, Z_0 = 0 ... Z_length.
std::vector<Cx> Orbit(Cx c, int length) {
  std::vector<Cx> z(static_cast<std::size_t>(length) + 1);
  for (int k = 1; k <= length; ++k) z[k] = z[k - 1] * z[k - 1] + c;
  return z;
}

struct Split {
  std::vector<long double> re, im;
};

Split SplitOf(const std::vector<Cx>& z) {
  Split s;
  for (const Cx& v : z) {
    s.re.push_back(v.real());
    s.im.push_back(v.imag());
  }
  return s;
}

// ---- BLA -----------------------------------------------------------------------------

// c inside the main cardioid: the orbit settles and never nears the escape radius.
const Cx kCalm{-0.2L, 0.3L};

TEST(BlaTable, NodesEqualDirectCompositionOfSingleSteps) {
  const int length = 200;
  const Split z = SplitOf(Orbit(kCalm, length));
  deep::BlaTable<long double> table;
  table.Build(z.re.data(), z.im.data(), length, 0x1p-40L, 1e-20L);
  for (long long m : {1LL, 3LL, 5LL, 9LL, 17LL, 33LL, 65LL, 129LL}) {
    SCOPED_TRACE(m);
    int len = 0;
    const auto* node = table.Lookup(m, 0.0L, length, len);
    ASSERT_NE(node, nullptr);
    ASSERT_LE(m + len, length) << "past the table end";
    ASSERT_EQ((m - 1) % len, 0) << "not aligned to its level";
    Cx a = 1, b = 0;
    for (long long j = m; j < m + len; ++j) {
      const Cx step = 2.0L * Cx(z.re[j], z.im[j]);
      a = step * a;
      b = step * b + 1.0L;
    }
    EXPECT_LT(std::abs(Cx(node->ar, node->ai) - a), 1e-15L * std::abs(a));
    EXPECT_LT(std::abs(Cx(node->br, node->bi) - b), 1e-15L * std::abs(b));
  }
}

// Within its radius a node lands where the exact perturbation steps land, to about its
// tolerance, for any offset up to the dMax it was built for.
TEST(BlaTable, ValidNodeMatchesExactSteps) {
  const int length = 300;
  const Split z = SplitOf(Orbit(kCalm, length));
  const long double dMax = 1e-12L, eps = 0x1p-20L;
  deep::BlaTable<long double> table;
  table.Build(z.re.data(), z.im.data(), length, eps, dMax);
  const deep::RefView<long double> ref{z.re.data(), z.im.data(), length};
  const struct {
    long double zr, zi, dr, di;
  } cases[] = {{1e-13L, 0, dMax, 0}, {0, -3e-14L, 0, -dMax}, {2e-14L, 2e-14L, -dMax / 2, dMax / 3}};
  int skipped = 0;
  for (const auto& c : cases) {
    for (long long m : {1LL, 17LL, 65LL}) {
      int len = 0;
      const long double bound = std::fabs(c.zr) + std::fabs(c.zi);
      const auto* node = table.Lookup(m, bound, length - m, len);
      if (!node) continue;
      ++skipped;
      const Cx approx =
          Cx(node->ar, node->ai) * Cx(c.zr, c.zi) + Cx(node->br, node->bi) * Cx(c.dr, c.di);
      long double x = c.zr, y = c.zi;
      for (long long j = m; j < m + len; ++j)
        deep::PerturbStep(x, y, ref.re[j], ref.im[j], c.dr, c.di);
      const long double scale = std::abs(Cx(x, y));
      EXPECT_LT(std::abs(approx - Cx(x, y)), 1e3L * eps * scale) << "m " << m << " len " << len;
    }
  }
  EXPECT_GT(skipped, 0) << "no node was valid: the test says nothing";
}

TEST(BlaTable, LookupRespectsRadiusTargetAndEnd) {
  const int length = 100;
  const Split z = SplitOf(Orbit(kCalm, length));
  deep::BlaTable<long double> table;
  table.Build(z.re.data(), z.im.data(), length, 0x1p-40L, 1e-20L);
  int len = 0;
  // Longest aligned node from m = 1 within 100: 64.
  ASSERT_NE(table.Lookup(1, 0.0L, 1000, len), nullptr);
  EXPECT_EQ(len, 64);
  // Never longer than what is left to the target.
  ASSERT_NE(table.Lookup(1, 0.0L, 5, len), nullptr);
  EXPECT_EQ(len, 4);
  // m - 1 odd: only single (exact) steps are aligned.
  EXPECT_EQ(table.Lookup(2, 0.0L, 1000, len), nullptr);
  // From 65 a node of 64 would end past 100; 32 ends at 97.
  ASSERT_NE(table.Lookup(65, 0.0L, 1000, len), nullptr);
  EXPECT_EQ(len, 32);
  // A delta as large as the orbit is never linear.
  EXPECT_EQ(table.Lookup(1, 1.0L, 1000, len), nullptr);
}

// A step whose iterate could reach the escape radius is never skipped over.
TEST(BlaTable, OrbitNearTheRadiusGetsNoNodes) {
  // c = -2: 0, -2, 2, 2, ... sits on the radius.
  const Split z = SplitOf(Orbit({-2.0L, 0.0L}, 40));
  deep::BlaTable<long double> table;
  table.Build(z.re.data(), z.im.data(), 40, 0x1p-40L, 1e-20L);
  int len = 0;
  EXPECT_EQ(table.Lookup(1, 0.0L, 40, len), nullptr);
  EXPECT_EQ(table.Lookup(17, 0.0L, 40, len), nullptr);
}

// Coefficients that overflow the type make the node unusable instead of wrong.
TEST(BlaTable, OverflowingCoefficientsGiveZeroRadius) {
  // A long stretch where |2Z| is about 3.9: A grows like 3.9^length.
  const int length = 1 << 10;
  std::vector<double> re(length + 1, -1.95), im(length + 1, 0.0);
  re[0] = 0;
  deep::BlaTable<double> table;
  table.Build(re.data(), im.data(), length, 0x1p-40, 1e-300);
  int len = 0;
  const auto* node = table.Lookup(1, 0.0, length, len);
  if (node) {
    EXPECT_TRUE(std::isfinite(node->ar) && std::isfinite(node->br));
    EXPECT_LT(len, length);
  }
}

// ---- Perturbation step and rebasing ---------------------------------------------------

TEST(Perturbation, StepEqualsDifferenceOfFullIterations) {
  const struct {
    long double zr, zi, x, y, a, b;
  } cases[] = {{0.3L, -0.2L, 1e-5L, 2e-6L, 1e-7L, -3e-7L},
               {-1.1L, 0.05L, -4e-9L, 1e-9L, 2e-10L, 2e-10L},
               {0.0L, 0.0L, 0.25L, -0.5L, 1e-3L, 0.0L}};
  for (const auto& c : cases) {
    long double x = c.x, y = c.y;
    deep::PerturbStep(x, y, c.zr, c.zi, c.a, c.b);
    const Cx Z(c.zr, c.zi), z(c.x, c.y), d(c.a, c.b);
    // (Z + z)^2 + (C + d) - (Z^2 + C), expanded so the large parts cancel exactly.
    const Cx want = 2.0L * Z * z + z * z + d;
    EXPECT_LT(std::abs(Cx(x, y) - want), 1e-17L * std::abs(want));
  }
}

TEST(Perturbation, RebaseKeepsTheIterate) {
  const std::vector<long double> re = {0.0L, 0.5L, -0.25L, 0.1L};
  const std::vector<long double> im = {0.0L, 0.25L, 0.5L, -0.1L};
  const deep::RefView<long double> ref{re.data(), im.data(), 3};
  const struct {
    long double x, y;
    int m;
    bool rebased;
  } cases[] = {
      {-0.49L, -0.24L, 1, true},  // |Z + z| = 0.01 < |z|: back to Z_0
      {1e-3L, 2e-3L, 2, false},   // tiny delta on a large orbit value
      {1e-3L, 1e-3L, 3, true},    // last stored index: rebased whatever the sizes
      {1e-3L, 0.0L, 0, false},    // already at Z_0
  };
  for (const auto& c : cases) {
    long double x = c.x, y = c.y;
    int m = c.m;
    const Cx before = Cx(re[c.m], im[c.m]) + Cx(c.x, c.y);
    ASSERT_TRUE(deep::TestAndRebase(x, y, m, ref, 4.0L));
    EXPECT_EQ(m == 0 && c.m != 0, c.rebased);
    const Cx after = Cx(re[m], im[m]) + Cx(x, y);
    EXPECT_EQ(after, before) << "the represented iterate moved";
  }
  long double x = 2.0L, y = 0.0L;
  int m = 1;
  EXPECT_FALSE(deep::TestAndRebase(x, y, m, ref, 4.0L)) << "|2.5 + 0.25i| is outside";
}

// The rebase test compares magnitudes without squaring them, so it still fires for
// deltas whose squares underflow to zero.
TEST(Perturbation, RebaseFiresBelowTheSquareUnderflow) {
  const std::vector<double> re = {0.0, 1e-200};
  const std::vector<double> im = {0.0, 0.0};
  const deep::RefView<double> ref{re.data(), im.data(), 100};
  double x = -0.999e-200, y = 0.0;
  int m = 1;
  ASSERT_TRUE(deep::TestAndRebase(x, y, m, ref, 4.0));
  EXPECT_EQ(m, 0);
  EXPECT_EQ(x, re[1] + -0.999e-200);
}

// ---- Nucleus search and the periodic reference -----------------------------------------

struct NucleusCase {
  const char* re;
  const char* im;
  long double radius;
  int period;
  long double nucleusRe, nucleusIm;
};

class NucleusSearch : public ::testing::TestWithParam<NucleusCase> {};

TEST_P(NucleusSearch, BallPeriodThenNewtonFindTheNucleus) {
  const NucleusCase& c = GetParam();
  const mpfr_prec_t prec = 192;
  deep::BigReal re(prec), im(prec);
  mpfr_set_str(re.get(), c.re, 10, MPFR_RNDN);
  mpfr_set_str(im.get(), c.im, 10, MPFR_RNDN);
  // One pass serves several discs: the view's own, and one too small to hold the nucleus.
  const long double radii[] = {c.radius, c.radius * 1e-9L};
  int periods[2] = {-1, -1};
  ASSERT_TRUE(deep::BallPeriods(re.get(), im.get(), prec, radii, 2, 1000, periods, {}));
  const int guess = periods[0];
  ASSERT_EQ(guess, c.period);
  EXPECT_NE(periods[1], c.period) << "a disc far smaller than the distance to the nucleus";
  const int found =
      deep::NewtonNucleus(re.get(), im.get(), guess, prec, c.radius / 100, 4 * c.radius, 64, {});
  ASSERT_EQ(found, c.period);
  EXPECT_NEAR(static_cast<double>(mpfr_get_ld(re.get(), MPFR_RNDN)),
              static_cast<double>(c.nucleusRe), 1e-15);
  EXPECT_NEAR(static_cast<double>(mpfr_get_ld(im.get(), MPFR_RNDN)),
              static_cast<double>(c.nucleusIm), 1e-15);

  // Its orbit is periodic: Z_p is far below a pixel, and the orbit stops there.
  deep::OrbitCopy<long double> copy;
  deep::ReferenceOrbit orbit(re, im, prec, found);
  ASSERT_TRUE(orbit.GrowTo(1 << 20, copy, {}));
  EXPECT_EQ(orbit.Length(), found);
  EXPECT_TRUE(orbit.Finished());
  EXPECT_FALSE(orbit.Escaped());
  ASSERT_EQ(copy.re.size(), static_cast<std::size_t>(found) + 1) << "one rounded Z per index";
  const long double zp = std::hypot(copy.re[found], copy.im[found]);
  // Newton stops at steps of 2^-32 pixel (1e-15 here); Z_p is then far below that.
  EXPECT_LT(zp, 1e-20L);
}

INSTANTIATE_TEST_SUITE_P(
    Known, NucleusSearch,
    ::testing::Values(NucleusCase{"0.01", "0.02", 0.05L, 1, 0.0L, 0.0L},
                      NucleusCase{"-1.02", "0.01", 0.05L, 2, -1.0L, 0.0L},
                      // The airplane.
                      NucleusCase{"-1.754", "0.0003", 0.002L, 3, -1.7548776662466927L, 0.0L},
                      // The upper period-3 bulb.
                      NucleusCase{"-0.12", "0.74", 0.02L, 3, -0.12256116687665361L,
                                  0.74486176661974424L}));

// Newton by perturbation against the orbit of a start 1e-40 from a nucleus (far below
// long double's resolution of the point itself) lands on that nucleus to a fraction of
// the spacing, as MPFR Newton at full precision finds it.
TEST(NucleusSearch, PerturbedNewtonFindsADeepNucleus) {
  const mpfr_prec_t prec = 256;
  for (const char* seed : {"-1.754", "-0.12"}) {
    deep::BigReal nre(prec), nim(prec);
    mpfr_set_str(nre.get(), seed, 10, MPFR_RNDN);
    mpfr_set_str(nim.get(), seed[1] == '0' ? "0.74" : "0", 10, MPFR_RNDN);
    ASSERT_EQ(deep::NewtonNucleus(nre.get(), nim.get(), 3, prec, 1e-20L, 0.1L, 64, {}), 3);
    deep::BigReal re(prec), im(prec), t(prec);
    mpfr_set_str(t.get(), "3e-40", 10, MPFR_RNDN);
    mpfr_add(re.get(), nre.get(), t.get(), MPFR_RNDN);
    mpfr_set_str(t.get(), "-2e-40", 10, MPFR_RNDN);
    mpfr_add(im.get(), nim.get(), t.get(), MPFR_RNDN);
    const long double spacing = 1e-42L;
    const long double radii[] = {1e-39L};
    int period = 0;
    std::vector<long double> orbitRe, orbitIm;
    ASSERT_TRUE(deep::BallPeriods(re.get(), im.get(), prec, radii, 1, 1000, &period, {}, &orbitRe,
                                  &orbitIm));
    ASSERT_EQ(period, 3) << seed;
    ASSERT_GE(orbitRe.size(), 4u);
    long double dRe = 0, dIm = 0;
    ASSERT_TRUE(deep::PerturbedNewton(orbitRe, orbitIm, 3, spacing, 32, dRe, dIm, {})) << seed;
    // start + d - nucleus, in MPFR.
    mpfr_set_ld(t.get(), dRe, MPFR_RNDN);
    mpfr_add(t.get(), t.get(), re.get(), MPFR_RNDN);
    mpfr_sub(t.get(), t.get(), nre.get(), MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_ld(t.get(), MPFR_RNDN)), spacing / 256) << seed;
    mpfr_set_ld(t.get(), dIm, MPFR_RNDN);
    mpfr_add(t.get(), t.get(), im.get(), MPFR_RNDN);
    mpfr_sub(t.get(), t.get(), nim.get(), MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_ld(t.get(), MPFR_RNDN)), spacing / 256) << seed;
  }
}

TEST(NucleusSearch, NewtonRefusesARootOutsideItsReach) {
  const mpfr_prec_t prec = 128;
  deep::BigReal re(prec), im(prec);
  mpfr_set_str(re.get(), "-1.70", 10, MPFR_RNDN);
  mpfr_set_zero(im.get(), 1);
  // The period-3 nucleus lies 0.055 away; a reach of 0.01 must refuse it.
  EXPECT_EQ(deep::NewtonNucleus(re.get(), im.get(), 3, prec, 1e-6L, 0.01L, 64, {}), 0);
  EXPECT_EQ(mpfr_get_d(re.get(), MPFR_RNDN), -1.70) << "a failed search moved the point";
}

TEST(NucleusSearch, CancelStopsTheWork) {
  const mpfr_prec_t prec = 128;
  deep::BigReal re(prec), im(prec);
  mpfr_set_str(re.get(), "-1.754", 10, MPFR_RNDN);
  mpfr_set_zero(im.get(), 1);
  LongWork work;
  work.cancel = true;
  deep::OrbitCopy<double> copy;
  deep::ReferenceOrbit orbit(re, im, prec, 0);
  EXPECT_FALSE(orbit.GrowTo(1 << 20, copy, deep::Progress{&work}));
  EXPECT_LE(orbit.Length(), 2 * deep::kMpfrChunk);
  EXPECT_EQ(copy.re.size(), static_cast<std::size_t>(orbit.Length()) + 1)
      << "what was computed stays handed over";
  EXPECT_GT(work.done.load(), 0);
}

// Prepare reports its work and stops on cancel; the model then prepares again on its own.
TEST(DeepModelPrepare, ProgressAndCancel) {
  const std::string re = "-0.743643887038233596149921022183292566";
  const std::string im = "0.131825904208532998605007113722947116";
  DeepModel m(8, 6, re, im, 4e-20L, 3e-20L);
  DeepWork cancelled;
  cancelled.cancel = true;
  EXPECT_FALSE(m.Prepare(20000, &cancelled));
  DeepWork work;
  EXPECT_TRUE(m.Prepare(20000, &work));
  EXPECT_GT(work.done.load(), 0);
  EXPECT_LE(work.done.load(), work.total.load());
  EXPECT_GE(m.Stats().referenceLength, 1);
  m.Jump(20000);
  EXPECT_EQ(m.curIter, 20000);
}

// ---- The model's own bookkeeping ------------------------------------------------------

TEST(DeepModelCentre, StringsComeBackToTheSameValue) {
  const std::string re = "-0.743643887038233596149921022183292566";
  const std::string im = "0.131825904208532998605007113722947116";
  DeepModel m(8, 6, re, im, 4e-30L, 3e-30L);
  mpfr_t a, b;
  mpfr_inits2(256, a, b, static_cast<mpfr_ptr>(nullptr));
  for (auto [given, back] : {std::pair{re, m.CenterRe()}, std::pair{im, m.CenterIm()}}) {
    mpfr_set_str(a, given.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(b, back.c_str(), 10, MPFR_RNDN);
    mpfr_sub(a, a, b, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(a, MPFR_RNDN)), 1e-45) << back;
  }
  // A whole-pixel pan moves the centre by span * fraction, exactly in high precision.
  m.Pan(0.25f, 0.0f);
  mpfr_set_str(a, re.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(b, m.CenterRe().c_str(), 10, MPFR_RNDN);
  mpfr_sub(b, b, a, MPFR_RNDN);
  EXPECT_NEAR(static_cast<double>(mpfr_get_ld(b, MPFR_RNDN) / 1e-30L), 1.0, 1e-12);
  mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
}

// A zoom factor with no view to go to leaves the view and the pixels alone.
TEST(DeepModelZoom, FactorsWithoutAViewAreIgnored) {
  DeepModel m(8, 8, "-0.5", "0", 2.0L, 2.0L);
  m.Jump(50);
  const std::vector<int> before(m.pixIter.get(), m.pixIter.get() + 64);
  for (float f : {0.0f, -2.0f, std::nanf(""), INFINITY}) {
    m.Zoom(f);
    EXPECT_EQ(m.spanRe, 2.0L) << f;
    EXPECT_EQ(m.spanIm, 2.0L) << f;
    EXPECT_EQ(std::vector<int>(m.pixIter.get(), m.pixIter.get() + 64), before) << f;
  }
}

// With BLA off, Jump(n) makes exactly the moves of n Steps: the same counts and flags.
TEST(DeepModelSteps, JumpWithoutBlaEqualsSteps) {
  const std::string re = "-0.7436438870371587", im = "0.1318259042053119";
  DeepModel stepped(12, 8, re, im, 4e-12L, 3e-12L), jumped(12, 8, re, im, 4e-12L, 3e-12L);
  stepped.blaEnabled = jumped.blaEnabled = false;
  const int n = 3000;
  for (int i = 0; i < n; ++i) stepped.Step();
  jumped.Jump(n);
  for (int i = 0; i < 12 * 8; ++i) {
    EXPECT_EQ(stepped.pixIter[i], jumped.pixIter[i]) << i;
    EXPECT_EQ(stepped.active[i], jumped.active[i]) << i;
  }
}

// Zooming in across the double floor changes the delta type: the escaped pixels that the
// zoom carries keep their counts, and the work goes on in long double.
TEST(DeepModelTiers, ZoomAcrossTheDoubleFloorKeepsEscapedPixels) {
  // Spacing 1.5e-290 before the zoom, 7.5e-291 after it.
  DeepModel m(8, 8, "1e-280", "1", 1.2e-289L, 1.2e-289L);
  EXPECT_TRUE(m.Stats().longDoubleDeltas) << "long double unless double is allowed";
  m.allowDoubleDeltas = true;
  m.Clear();
  m.Jump(3000);
  ASSERT_FALSE(m.Stats().longDoubleDeltas);
  const std::vector<int> before(m.pixIter.get(), m.pixIter.get() + 64);
  for (int i = 0; i < 64; ++i) ASSERT_FALSE(m.active[i]) << "beside i every pixel escapes";
  m.Zoom(0.5f);
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(m.pixIter[2 * a * 8 + 2 * b], before[(2 + a) * 8 + 2 + b]);
      EXPECT_FALSE(m.active[2 * a * 8 + 2 * b]);
    }
  m.Jump(3000);
  EXPECT_TRUE(m.Stats().longDoubleDeltas);
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(m.active[i]) << i;
}

}  // namespace
