// The MPFR reference orbit: one complex square and add per index. No OpenMP, no SDL.
#include "deep/reference.h"

#include <algorithm>
#include <cmath>

namespace deep {

namespace {

// An orbit error beyond 2^1024 is larger than any iterate that has not escaped.
constexpr std::int64_t kHopelessExponent = 1024;

// At least |re + i im|, from the parts rounded up.
FloatExp AbsOf(const BigReal& re, const BigReal& im) {
  long er = 0, ei = 0;
  const double mr = mpfr_zero_p(re.get()) ? 0.0 : mpfr_get_d_2exp(&er, re.get(), MPFR_RNDA);
  const double mi = mpfr_zero_p(im.get()) ? 0.0 : mpfr_get_d_2exp(&ei, im.get(), MPFR_RNDA);
  const FloatExp a = FloatExp::Of(std::fabs(mr), er), b = FloatExp::Of(std::fabs(mi), ei);
  const FloatExp big = Max(a, b);
  if (big.IsZero()) return big;
  const double ra = a.To(-big.e), rb = b.To(-big.e);
  return RoundedUp(FloatExp::Of(std::hypot(ra, rb), big.e));
}

}  // namespace

ReferenceOrbit::ReferenceOrbit(const BigReal& cRe, const BigReal& cIm, mpfr_prec_t prec,
                               int period)
    : prec_(prec),
      period_(period),
      cRe_(prec),
      cIm_(prec),
      zRe_(prec),
      zIm_(prec),
      sqRe_(prec),
      sqIm_(prec),
      cross_(prec) {
  cRe_.Set(cRe);
  cIm_.Set(cIm);
  cAbs_ = RoundedUp(AbsOf(cRe_, cIm_));
}

bool ReferenceOrbit::GrowTo(long long target, OrbitSink& sink, const Progress& progress) {
  if (length_ < 0) {
    sink.Append(zRe_.get(), zIm_.get(), FloatExp{});  // Z_0 = 0, exactly
    length_ = 0;
  }
  target = std::min(std::max(target, 1LL), kMaxReferenceLength);
  if (period_ > 0) target = std::min<long long>(target, period_);
  if (length_ >= target || Finished()) return true;
  sink.Reserve(static_cast<std::size_t>(target) + 1);
  long long sinceCheck = 0;
  while (length_ < target && !escaped_) {
    const FloatExp zAbsBefore = AbsOf(zRe_, zIm_);
    // Z <- Z^2 + C from the old parts. The squares of Z are still there from the escape
    // test of the last pass (zero at Z_0), so each index costs three products, not five.
    mpfr_mul(cross_.get(), zRe_.get(), zIm_.get(), MPFR_RNDN);
    mpfr_sub(zRe_.get(), sqRe_.get(), sqIm_.get(), MPFR_RNDN);
    mpfr_add(zRe_.get(), zRe_.get(), cRe_.get(), MPFR_RNDN);
    mpfr_mul_2ui(zIm_.get(), cross_.get(), 1, MPFR_RNDN);
    mpfr_add(zIm_.get(), zIm_.get(), cIm_.get(), MPFR_RNDN);
    // e' <= e (2 |Z| + e) + rho: the error carried by the square, and this step's own
    // roundings, at most 4 units of 2^-prec of |Z|^2 + |C|.
    const FloatExp zAbs = zAbsBefore;
    const FloatExp unit = FloatExp::Of(1.0, -static_cast<std::int64_t>(prec_));
    error_ = RoundedUp(error_ * (zAbs.Ldexp(1) + error_) +
                       FloatExp::Of(4.0) * unit * (zAbs * zAbs + cAbs_));
    // Past any |Z| the bound says nothing; infinite, it stays so (its square would
    // overflow the exponent), and every pixel that reads it is in doubt.
    if (error_.Exponent() > kHopelessExponent) error_ = FloatExp::Of(HUGE_VAL);
    sink.Append(zRe_.get(), zIm_.get(), error_);
    ++length_;
    mpfr_sqr(sqRe_.get(), zRe_.get(), MPFR_RNDN);
    mpfr_sqr(sqIm_.get(), zIm_.get(), MPFR_RNDN);
    mpfr_add(cross_.get(), sqRe_.get(), sqIm_.get(), MPFR_RNDN);
    if (mpfr_cmp_ui(cross_.get(), 4) > 0) escaped_ = true;
    if (++sinceCheck == kMpfrChunk) {
      progress.Add(sinceCheck);
      sinceCheck = 0;
      if (progress.Cancelled()) return false;
    }
  }
  progress.Add(sinceCheck);
  if (length_ >= kMaxReferenceLength) capped_ = true;
  return true;
}

}  // namespace deep
