// Unit tests of the deep model's stages: the nucleus search, the periodic reference, the
// orbit's growth and cancel, the centre strings and the change of the primary delta type.
// Independent long double arithmetic is the oracle. (The certified kernels and their BLA
// table are cert_kernels_test's.)
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "deep/deep_model.h"
#include "deep/nucleus.h"
#include "deep/orbit_copy.h"
#include "deep/reference.h"

namespace {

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

// A change of the primary delta type (double allowed or not) keeps the escaped pixels that
// the next zoom carries, and the work goes on in the other type with the same counts.
TEST(DeepModelTiers, ChangingThePrimaryTypeKeepsEscapedPixels) {
  DeepModel m(8, 8, "1e-280", "1", 1.2e-289L, 1.2e-289L);
  EXPECT_FALSE(m.Stats().longDoubleDeltas) << "double deltas, rescaled, at every depth";
  m.allowDoubleDeltas = false;
  m.Clear();
  m.Jump(3000);
  ASSERT_TRUE(m.Stats().longDoubleDeltas);
  const std::vector<int> before(m.pixIter.get(), m.pixIter.get() + 64);
  for (int i = 0; i < 64; ++i) ASSERT_FALSE(m.active[i]) << "beside i every pixel escapes";
  m.allowDoubleDeltas = true;
  m.Zoom(0.5f);
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(m.pixIter[2 * a * 8 + 2 * b], before[(2 + a) * 8 + 2 + b]);
      EXPECT_FALSE(m.active[2 * a * 8 + 2 * b]);
    }
  m.Jump(3000);
  EXPECT_FALSE(m.Stats().longDoubleDeltas);
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(m.active[i]) << i;
}

}  // namespace
