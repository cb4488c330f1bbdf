// The certified kernels against exact arithmetic: along real orbits the bound always covers
// the distance between the computed and the exact iterate (double, long double and
// double-double, at depths inside and far below each type's range), an escape is only
// ever reported where the exact orbit escapes, rebasing and renormalising keep the
// iterate, the BLA table's nodes land within their bound, and the SIMD lanes equal the
// scalar kernel bit for bit. MPFR at far more bits than the view needs is the oracle.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "deep/cert_bla.h"
#include "deep/cert_kernels.h"
#include "deep/cert_rows.h"
#include "deep/orbit_copy.h"
#include "deep/reference.h"

namespace {

using deep::BigReal;
using deep::CertPixel;
using deep::DoubleDouble;
using deep::FloatExp;
using deep::Verdict;

constexpr mpfr_prec_t kBits = 24000;  // the distance's bits: far more than any case needs

// The exact orbit of a parameter, one MPFR step at a time; with derivative, dW/dc too.
class ExactOrbit {
 public:
  ExactOrbit(const BigReal& cr, const BigReal& ci, bool derivative = false)
      : bits_(cr.Precision()),
        derivative_(derivative),
        cr_(cr),
        ci_(ci),
        zr_(bits_),
        zi_(bits_),
        dr_(bits_),
        di_(bits_) {}
  void Step() {
    BigReal r2(bits_), i2(bits_), t(bits_);
    if (derivative_) {
      // dW <- 2 W dW + 1 from the old W.
      BigReal a(bits_), b(bits_);
      mpfr_mul(a.get(), zr_.get(), dr_.get(), MPFR_RNDN);
      mpfr_mul(t.get(), zi_.get(), di_.get(), MPFR_RNDN);
      mpfr_sub(a.get(), a.get(), t.get(), MPFR_RNDN);
      mpfr_mul(b.get(), zr_.get(), di_.get(), MPFR_RNDN);
      mpfr_mul(t.get(), zi_.get(), dr_.get(), MPFR_RNDN);
      mpfr_add(b.get(), b.get(), t.get(), MPFR_RNDN);
      mpfr_mul_2ui(dr_.get(), a.get(), 1, MPFR_RNDN);
      mpfr_add_ui(dr_.get(), dr_.get(), 1, MPFR_RNDN);
      mpfr_mul_2ui(di_.get(), b.get(), 1, MPFR_RNDN);
    }
    mpfr_sqr(r2.get(), zr_.get(), MPFR_RNDN);
    mpfr_sqr(i2.get(), zi_.get(), MPFR_RNDN);
    mpfr_mul(t.get(), zr_.get(), zi_.get(), MPFR_RNDN);
    mpfr_mul_2ui(t.get(), t.get(), 1, MPFR_RNDN);
    mpfr_add(zi_.get(), t.get(), ci_.get(), MPFR_RNDN);
    mpfr_sub(zr_.get(), r2.get(), i2.get(), MPFR_RNDN);
    mpfr_add(zr_.get(), zr_.get(), cr_.get(), MPFR_RNDN);
  }
  bool Escaped() const {
    BigReal r2(bits_), i2(bits_);
    mpfr_sqr(r2.get(), zr_.get(), MPFR_RNDN);
    mpfr_sqr(i2.get(), zi_.get(), MPFR_RNDN);
    mpfr_add(r2.get(), r2.get(), i2.get(), MPFR_RNDN);
    return mpfr_cmp_ui(r2.get(), 4) > 0;
  }
  const BigReal& Re() const { return zr_; }
  const BigReal& Im() const { return zi_; }

  // |D 2^shift - dW/dc| / |dW/dc| for a derivative (dr, di) held in a pixel's units.
  template <typename T>
  double DerivativeError(T dr, T di, std::int64_t shift) const {
    BigReal a(bits_), b(bits_), t(bits_);
    const auto held = [&](BigReal& out, T x) {
      mpfr_set_ld(out.get(), static_cast<long double>(x), MPFR_RNDN);
      mpfr_mul_2si(out.get(), out.get(), static_cast<long>(shift), MPFR_RNDN);
    };
    held(a, dr);
    held(b, di);
    mpfr_sub(a.get(), a.get(), dr_.get(), MPFR_RNDN);
    mpfr_sub(b.get(), b.get(), di_.get(), MPFR_RNDN);
    mpfr_hypot(a.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_hypot(t.get(), dr_.get(), di_.get(), MPFR_RNDN);
    mpfr_div(a.get(), a.get(), t.get(), MPFR_RNDN);
    return mpfr_get_d(a.get(), MPFR_RNDN);
  }

 private:
  mpfr_prec_t bits_;
  bool derivative_;
  BigReal cr_, ci_, zr_, zi_, dr_, di_;
};

// |(Zs_m + w 2^scale) - z| in long double terms (relative to nothing: an absolute distance).
template <typename T>
long double Distance(const deep::CertRef<T>& ref, const CertPixel<T>& p, const ExactOrbit& z) {
  BigReal a(kBits), b(kBits), t(kBits);
  const auto set = [](BigReal& v, T x) {
    if constexpr (std::is_same_v<T, DoubleDouble>) {
      mpfr_set_d(v.get(), x.hi, MPFR_RNDN);
      mpfr_add_d(v.get(), v.get(), x.lo, MPFR_RNDN);
    } else {
      mpfr_set_ld(v.get(), static_cast<long double>(x), MPFR_RNDN);
    }
  };
  set(a, ref.re[p.m]);
  set(t, p.wr);
  mpfr_mul_2si(t.get(), t.get(), static_cast<long>(p.scale), MPFR_RNDN);
  mpfr_add(a.get(), a.get(), t.get(), MPFR_RNDN);
  mpfr_sub(a.get(), a.get(), z.Re().get(), MPFR_RNDN);
  set(b, ref.im[p.m]);
  set(t, p.wi);
  mpfr_mul_2si(t.get(), t.get(), static_cast<long>(p.scale), MPFR_RNDN);
  mpfr_add(b.get(), b.get(), t.get(), MPFR_RNDN);
  mpfr_sub(b.get(), b.get(), z.Im().get(), MPFR_RNDN);
  mpfr_hypot(a.get(), a.get(), b.get(), MPFR_RNDU);
  return mpfr_get_ld(a.get(), MPFR_RNDU);
}

// A reference C from decimal text and a pixel offset d = (dr, di) 2^de given exactly.
struct OrbitCase {
  const char* name;
  const char* cRe;
  const char* cIm;
  double dr, di;
  long de;
  int steps;
  mpfr_prec_t prec;  // the reference's bits
};

const OrbitCase kOrbitCases[] = {
    // Beside the seahorse valley, inside double's range.
    {"valley", "-0.7436438870371587", "0.1318259042053119", 0.3, -0.7, -40, 3000, 128},
    // Beside the Misiurewicz point i: the delta grows from 2^-1200 (below double's range)
    // to the escape.
    {"beside_i_deep", "0", "1", 0.37, 0.21, -1200, 2000, 1400},
    // Far below long double's range: 2^-20000.
    {"beside_i_below_long_double", "0", "1", 0.41, -0.13, -17000, 2500, 17200},
    // Near the cardioid's cusp, where the orbit creeps.
    {"cusp", "0.2501", "0.0000001", -0.5, 0.25, -30, 4000, 128},
};

template <typename T>
class CertifiedBound : public ::testing::Test {};
using Types = ::testing::Types<double, long double, DoubleDouble>;
TYPED_TEST_SUITE(CertifiedBound, Types);

// At every step the exact iterate lies within eps_m + 2^scale E of the computed one, and a
// certain escape is an escape of the exact orbit at the same count.
TYPED_TEST(CertifiedBound, CoversTheExactOrbitAtEveryStep) {
  using T = TypeParam;
  for (const OrbitCase& c : kOrbitCases) {
    SCOPED_TRACE(c.name);
    const BigReal cr = BigReal::FromDecimal(c.cRe, c.prec), ci = BigReal::FromDecimal(c.cIm, c.prec);
    deep::ReferenceOrbit orbit(cr, ci, c.prec, 0);
    deep::OrbitCopy<T> copy;
    ASSERT_TRUE(orbit.GrowTo(c.steps + 1, copy, {}));
    const deep::CertRef<T> ref = copy.View();
    // The pixel's exact parameter, and its orbit at the reference's bits and 256 more.
    BigReal pr(c.prec + 256), pi(c.prec + 256);
    mpfr_set_d(pr.get(), c.dr, MPFR_RNDN);
    mpfr_mul_2si(pr.get(), pr.get(), c.de, MPFR_RNDN);
    mpfr_add(pr.get(), pr.get(), cr.get(), MPFR_RNDN);
    mpfr_set_d(pi.get(), c.di, MPFR_RNDN);
    mpfr_mul_2si(pi.get(), pi.get(), c.de, MPFR_RNDN);
    mpfr_add(pi.get(), pi.get(), ci.get(), MPFR_RNDN);
    ExactOrbit exact(pr, pi);
    const deep::PixelOffset<T> d{T(c.dr), T(c.di), c.de};
    CertPixel<T> p = deep::StartPixel(d);
    deep::Scaled<T> s = deep::ScaledOf(p.scale, d);
    int checked = 0;
    for (int k = 0; k < c.steps && p.m < ref.length; ++k) {
      const Verdict v = deep::CertAdvance(p, ref, d, s);
      if (v == Verdict::kDoubt) break;
      if (v == Verdict::kEscaped) {
        EXPECT_TRUE(exact.Escaped()) << "escape reported at " << k;
        break;
      }
      ASSERT_FALSE(exact.Escaped()) << "an exact escape at " << k << " passed as certain";
      exact.Step();
      const long double eps = ref.eps[p.m] < 0 ? 0.0L : ref.eps[p.m];
      const long double allowed =
          eps + std::ldexp(static_cast<long double>(p.bound), static_cast<int>(p.scale));
      ASSERT_LE(Distance(ref, p, exact), allowed * (1 + 1e-9L)) << "step " << k;
      ++checked;
    }
    EXPECT_GT(checked, 100);
  }
}

// dW/dc carried beside the delta (D 2^(scale - d.e)) follows the exact derivative of the
// pixel's orbit, dW <- 2 W dW + 1, through rebases and renormalisations, to a relative
// 1e-9 or better at every step (it colours; it is not certified).
TYPED_TEST(CertifiedBound, CarriesTheDerivative) {
  using T = TypeParam;
  for (const OrbitCase& c : kOrbitCases) {
    SCOPED_TRACE(c.name);
    const BigReal cr = BigReal::FromDecimal(c.cRe, c.prec), ci = BigReal::FromDecimal(c.cIm, c.prec);
    deep::ReferenceOrbit orbit(cr, ci, c.prec, 0);
    deep::OrbitCopy<T> copy;
    ASSERT_TRUE(orbit.GrowTo(c.steps + 1, copy, {}));
    const deep::CertRef<T> ref = copy.View();
    BigReal pr(c.prec + 256), pi(c.prec + 256);
    mpfr_set_d(pr.get(), c.dr, MPFR_RNDN);
    mpfr_mul_2si(pr.get(), pr.get(), c.de, MPFR_RNDN);
    mpfr_add(pr.get(), pr.get(), cr.get(), MPFR_RNDN);
    mpfr_set_d(pi.get(), c.di, MPFR_RNDN);
    mpfr_mul_2si(pi.get(), pi.get(), c.de, MPFR_RNDN);
    mpfr_add(pi.get(), pi.get(), ci.get(), MPFR_RNDN);
    ExactOrbit exact(pr, pi, true);
    const deep::PixelOffset<T> d{T(c.dr), T(c.di), c.de};
    CertPixel<T> p = deep::StartPixel(d);
    deep::Scaled<T> s = deep::ScaledOf(p.scale, d);
    int checked = 0;
    for (int k = 0; k < c.steps && p.m < ref.length; ++k) {
      const Verdict v = deep::CertAdvance<T, true>(p, ref, d, s);
      if (v != Verdict::kGoing) break;
      exact.Step();
      if (k % 37 != 0) continue;
      ASSERT_LT(exact.DerivativeError(p.dr, p.di, p.scale - d.e), 1e-9) << "step " << k;
      ++checked;
    }
    EXPECT_GT(checked, 3);
  }
}

// The escape decision: certain only where the band around 4 cannot hold the exact value.
TEST(CertifiedDecide, DoubtOnlyWithinTheBand) {
  const struct {
    double mq, rho;
    Verdict v;
  } cases[] = {
      {3.0, 1e-10, Verdict::kGoing},  {5.0, 1e-10, Verdict::kEscaped},
      {4.0, 0.0, Verdict::kDoubt},    {4.0 + 1e-9, 1e-9, Verdict::kDoubt},
      {4.1, 0.01, Verdict::kEscaped}, {3.95, 0.01, Verdict::kGoing},
      {1.0, 0.4, Verdict::kGoing},    {1.0, 2.5, Verdict::kDoubt},
      {3.97, 0.01, Verdict::kDoubt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deep::Decide(c.mq, c.rho), c.v) << c.mq << " " << c.rho;
}

// A rebase and a renormalisation change how the iterate is held, never its value; the
// rebase test needs no squares, so it fires for deltas whose squares underflow.
TEST(CertifiedRepresentation, RebaseAndRenormaliseKeepTheIterate) {
  const std::vector<double> re = {0.0, 1e-200, 0.5};
  const std::vector<double> im = {0.0, 0.0, 0.25};
  const std::vector<double> eps = {0.0, 1e-216, 1e-17};
  const deep::CertRef<double> ref{re.data(), im.data(), eps.data(), 2, nullptr, 0};
  const deep::PixelOffset<double> d{0.5, 0.5, -700};
  // z = -0.999e-200 at m = 1: |Z + z| is far below |z|.
  CertPixel<double> p{-0.999, 0.0, 0.0, -664, 1, 10};
  p.wr = std::ldexp(-0.999e-200, 664);
  deep::Scaled<double> s = deep::ScaledOf(p.scale, d);
  double mq, e;
  ASSERT_EQ(deep::CertTest(p, ref, d, s, mq, e), Verdict::kGoing);
  EXPECT_EQ(p.m, 0);
  EXPECT_EQ(std::ldexp(p.wr, static_cast<int>(p.scale)), 1e-200 + -0.999e-200);

  CertPixel<double> q{0x1p70, -0x1p69, 0x1p20, -100, 3, 5};
  const double valueRe = std::ldexp(q.wr, -100), bound = std::ldexp(q.bound, -100);
  ASSERT_TRUE(deep::Renormalize(q));
  EXPECT_EQ(std::ldexp(q.wr, static_cast<int>(q.scale)), valueRe);
  EXPECT_EQ(std::ldexp(q.bound, static_cast<int>(q.scale)), bound);
  EXPECT_LE(std::fabs(q.wr), 1.0);
}

// ---- The certified BLA table --------------------------------------------------------

// An orbit of c inside the main cardioid, rounded into double with its bounds.
deep::OrbitCopy<double> CalmOrbit(int length) {
  const BigReal cr = BigReal::FromDecimal("-0.2", 256), ci = BigReal::FromDecimal("0.3", 256);
  deep::ReferenceOrbit orbit(cr, ci, 256, 0);
  deep::OrbitCopy<double> copy;
  orbit.GrowTo(length, copy, {});
  return copy;
}

TEST(CertBla, NodesEqualDirectCompositionAndRespectTheirLimits) {
  const int length = 300;
  const deep::OrbitCopy<double> copy = CalmOrbit(length);
  const deep::CertRef<double> ref = copy.View();
  deep::CertBla<double> table;
  table.Build(ref, 0x1p-30, FloatExp::Of(1e-20));
  for (long long m : {1LL, 17LL, 65LL, 129LL}) {
    SCOPED_TRACE(m);
    int len = 0;
    const auto* node = table.Lookup(m, FloatExp{}, length - m, len);
    ASSERT_NE(node, nullptr);
    ASSERT_LE(m + len, length) << "past the table end";
    ASSERT_EQ((m - 1) % len, 0) << "not aligned to its level";
    std::complex<long double> a = 1, b = 0;
    for (long long j = m; j < m + len; ++j) {
      const std::complex<long double> step = 2.0L * std::complex<long double>(ref.re[j], ref.im[j]);
      a = step * a;
      b = step * b + 1.0L;
    }
    const std::complex<long double> na(node->a.Re().To<long double>(), node->a.Im().To<long double>());
    const std::complex<long double> nb(node->b.Re().To<long double>(), node->b.Im().To<long double>());
    EXPECT_LT(std::abs(na - a), 1e-12L * std::abs(a));
    EXPECT_LT(std::abs(nb - b), 1e-12L * std::abs(b));
  }
  int len = 0;
  EXPECT_EQ(table.Lookup(2, FloatExp{}, 1000, len), nullptr) << "m - 1 odd: no node";
  ASSERT_NE(table.Lookup(1, FloatExp{}, 5, len), nullptr);
  EXPECT_EQ(len, 4) << "never longer than what is left";
  EXPECT_EQ(table.Lookup(1, FloatExp{}, 5, len, 16), nullptr) << "shorter than asked";
  EXPECT_EQ(table.Lookup(1, FloatExp::Of(1.0), 1000, len), nullptr) << "a delta as large as Z";
}

// A step whose iterate could reach the escape radius is never skipped over; coefficients
// that would overflow a double keep their exponent, so long nodes stay finite.
TEST(CertBla, NoNodeNearTheRadiusAndNoOverflow) {
  const BigReal m2 = BigReal::FromDecimal("-2", 128), zero(128);
  deep::ReferenceOrbit orbit(m2, zero, 128, 0);
  deep::OrbitCopy<double> copy;
  orbit.GrowTo(40, copy, {});
  deep::CertBla<double> table;
  table.Build(copy.View(), 0x1p-30, FloatExp::Of(1e-20));
  int len = 0;
  EXPECT_EQ(table.Lookup(1, FloatExp{}, 40, len), nullptr);

  const int length = 1 << 12;
  std::vector<double> re(length + 1, -1.95), im(length + 1, 0.0), eps(length + 1, 1e-16);
  re[0] = 0;
  eps[0] = 0;
  const deep::CertRef<double> big{re.data(), im.data(), eps.data(), length, nullptr, 0};
  // Offsets of 2^-5000: below a double's range, where only the table's exponents reach.
  table.Build(big, 0x1p-30, FloatExp::Of(1.0, -5000));
  const auto* node = table.Lookup(1, FloatExp{}, length, len);
  ASSERT_NE(node, nullptr);
  EXPECT_GE(len, 1024);
  EXPECT_TRUE(std::isfinite(node->a.re) && std::isfinite(node->b.re));
  EXPECT_GT(node->a.Abs().e, 1000) << "3.9^1024 is far past a double's exponent";
}

// A node applied to a pixel lands within the pixel's carried bound of the exact orbit, and
// carries dW/dc along.
TEST(CertBla, ASkipStaysWithinItsBound) {
  const OrbitCase c{"valley", "-0.7436438870371587", "0.1318259042053119", 0.3, -0.7, -60, 0, 128};
  const BigReal cr = BigReal::FromDecimal(c.cRe, c.prec), ci = BigReal::FromDecimal(c.cIm, c.prec);
  deep::ReferenceOrbit orbit(cr, ci, c.prec, 0);
  deep::OrbitCopy<double> copy;
  ASSERT_TRUE(orbit.GrowTo(4200, copy, {}));
  const deep::CertRef<double> ref = copy.View();
  deep::CertBla<double> table;
  table.Build(ref, 0x1p-30, FloatExp::Of(1.0, c.de + 1));
  BigReal pr(c.prec + 256), pi(c.prec + 256);
  mpfr_set_d(pr.get(), c.dr, MPFR_RNDN);
  mpfr_mul_2si(pr.get(), pr.get(), c.de, MPFR_RNDN);
  mpfr_add(pr.get(), pr.get(), cr.get(), MPFR_RNDN);
  mpfr_set_d(pi.get(), c.di, MPFR_RNDN);
  mpfr_mul_2si(pi.get(), pi.get(), c.de, MPFR_RNDN);
  mpfr_add(pi.get(), pi.get(), ci.get(), MPFR_RNDN);
  ExactOrbit exact(pr, pi, true);
  const deep::PixelOffset<double> d{c.dr, c.di, c.de};
  CertPixel<double> p = deep::StartPixel(d);
  int first = 0;
  ASSERT_NE(table.Lookup(1, FloatExp::Of(1.0, c.de + 2), 4000, first), nullptr) << "no skip";
  const Verdict v = deep::CertJump<double, true>(p, ref, d, &table, 4000);
  ASSERT_EQ(v, Verdict::kGoing);
  for (int k = 0; k < 4000; ++k) exact.Step();
  const long double allowed =
      ref.eps[p.m] + std::ldexp(static_cast<long double>(p.bound), static_cast<int>(p.scale));
  EXPECT_LE(Distance(ref, p, exact), allowed * (1 + 1e-9L));
  // The derivative through the skips: their dropped terms are of the table's 2^-30.
  EXPECT_LT(exact.DerivativeError(p.dr, p.di, p.scale - d.e), 1e-7);
}

// ---- Double-double arithmetic -------------------------------------------------------

TEST(DoubleDouble, OperationsWithinTheirUnitOfMPFR) {
  const double values[] = {1.0, -3.0 / 7, 0x1.fffffffffffffp0, 1e-200, 7e250, -0.1};
  const double u = 0x1p-101;
  for (double x : values)
    for (double y : values) {
      const DoubleDouble a(x, x * 0x1p-60), b(y, -y * 0x1p-58);
      const auto exact = [](DoubleDouble v, BigReal& out) {
        mpfr_set_d(out.get(), v.hi, MPFR_RNDN);
        mpfr_add_d(out.get(), out.get(), v.lo, MPFR_RNDN);
      };
      BigReal ea(300), eb(300), want(300), got(300);
      exact(a, ea);
      exact(b, eb);
      const auto check = [&](DoubleDouble r, const char* op) {
        exact(r, got);
        mpfr_sub(got.get(), got.get(), want.get(), MPFR_RNDN);
        const long double err = std::fabs(mpfr_get_ld(got.get(), MPFR_RNDN));
        const long double scale = std::fabs(mpfr_get_ld(want.get(), MPFR_RNDN));
        EXPECT_LE(err, u * scale + 1e-300L) << op << " " << x << " " << y;
      };
      mpfr_mul(want.get(), ea.get(), eb.get(), MPFR_RNDN);
      if (std::fabs(x * y) < 1e300 && std::fabs(x * y) > 1e-290) check(a * b, "*");
      mpfr_add(want.get(), ea.get(), eb.get(), MPFR_RNDN);
      check(a + b, "+");
      mpfr_sqr(want.get(), ea.get(), MPFR_RNDN);
      mpfr_sqrt(want.get(), want.get(), MPFR_RNDN);
      if (std::fabs(x) < 1e150 && std::fabs(x) > 1e-140) check(deep::Sqrt(a * a), "sqrt");
    }
}

// ---- The SIMD lanes against the scalar kernel ---------------------------------------

// Every pixel of a row moved by the lanes (AVX2 where the processor has it, and SSE2)
// ends exactly where the scalar kernel moves it: the same bits of w, bound, scale, index,
// count and verdict, and of the derivative where it is carried.
TEST(CertLanes, EqualTheScalarKernelBitForBit) {
  const BigReal cr = BigReal::FromDecimal("-0.7436438870371587", 192);
  const BigReal ci = BigReal::FromDecimal("0.1318259042053119", 192);
  deep::ReferenceOrbit orbit(cr, ci, 192, 0);
  deep::TypeData<double> data;
  ASSERT_TRUE(orbit.GrowTo(6000, data.orbit, {}));
  const int w = 37, h = 3, n = 5000;
  BigReal off(256), offIm(256);
  const deep::OffsetGrid grid{off, offIm, deep::Fx<long double>::Of(4e-12L),
                              deep::Fx<long double>::Of(3e-12L), w, h, 256};
  data.FormOffsets(grid);
  data.BuildBla(0x1p-40);
  const deep::CertBla<double>* tables[] = {nullptr, &data.bla};
  for (int run = 0; run < 8; ++run) {
    const bool avx2 = (run & 1) == 0, derivative = run >= 4;
    const deep::CertBla<double>* bla = tables[(run >> 1) & 1];
    SCOPED_TRACE(std::string(avx2 ? "AVX2 where present" : "SSE2") + (bla ? ", BLA" : "") +
                 (derivative ? ", dW/dc" : ""));
    std::vector<double> wr(w * h, 0), wi(w * h, 0), bound(w * h, 0), dr(w * h, 0), di(w * h, 0);
    std::vector<std::int32_t> scale(w * h, 0), slot(w * h, -1);
    std::vector<int> m(w * h, 0), k(w * h, 0);
    std::vector<unsigned char> active(w * h, 1), paint(w * h, 1);
    const deep::PixelArrays px{m.data(), active.data(), k.data(), paint.data(), slot.data(), w, h};
    const deep::RowArrays row{wr.data(),    wi.data(), bound.data(), scale.data(),
                              derivative ? dr.data() : nullptr,
                              derivative ? di.data() : nullptr};
    for (int y = 0; y < h; ++y) deep::CertJumpRow(px, data, bla, row, y, n, avx2);
    for (int i = 0; i < w * h; ++i) {
      const deep::PixelOffset<double> d = data.OffsetOf(i % w, i / w);
      CertPixel<double> p = deep::StartPixel(d);
      const Verdict v = derivative ? deep::CertJump<double, true>(p, data.orbit.View(), d, bla, n)
                                   : deep::CertJump<double, false>(p, data.orbit.View(), d, bla, n);
      SCOPED_TRACE(i);
      if (v == Verdict::kDoubt) {
        EXPECT_EQ(slot[i], deep::kPendingSlot);
        continue;
      }
      EXPECT_EQ(std::memcmp(&p.wr, &wr[i], sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&p.wi, &wi[i], sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&p.bound, &bound[i], sizeof(double)), 0);
      EXPECT_EQ(p.scale, scale[i]);
      EXPECT_EQ(p.m, m[i]);
      EXPECT_EQ(p.k, k[i]);
      EXPECT_EQ(v == Verdict::kEscaped, active[i] == 0);
      EXPECT_EQ(std::memcmp(&p.dr, &dr[i], sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&p.di, &di[i], sizeof(double)), 0);
      if (derivative) {
        EXPECT_NE(p.dr, 0.0);
      }
    }
  }
}

}  // namespace
