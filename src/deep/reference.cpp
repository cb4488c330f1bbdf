// The MPFR reference orbit: one complex square and add per index. No OpenMP, no SDL.
#include "deep/reference.h"

#include <algorithm>

namespace deep {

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
}

bool ReferenceOrbit::GrowTo(long long target, OrbitSink& sink, const Progress& progress) {
  if (length_ < 0) {
    sink.Append(zRe_.get(), zIm_.get());  // Z_0 = 0
    length_ = 0;
  }
  target = std::min(std::max(target, 1LL), kMaxReferenceLength);
  if (period_ > 0) target = std::min<long long>(target, period_);
  if (length_ >= target || Finished()) return true;
  sink.Reserve(static_cast<std::size_t>(target) + 1);
  long long sinceCheck = 0;
  while (length_ < target && !escaped_) {
    // Z <- Z^2 + C from the old parts. The squares of Z are still there from the escape
    // test of the last pass (zero at Z_0), so each index costs three products, not five.
    mpfr_mul(cross_.get(), zRe_.get(), zIm_.get(), MPFR_RNDN);
    mpfr_sub(zRe_.get(), sqRe_.get(), sqIm_.get(), MPFR_RNDN);
    mpfr_add(zRe_.get(), zRe_.get(), cRe_.get(), MPFR_RNDN);
    mpfr_mul_2ui(zIm_.get(), cross_.get(), 1, MPFR_RNDN);
    mpfr_add(zIm_.get(), zIm_.get(), cIm_.get(), MPFR_RNDN);
    sink.Append(zRe_.get(), zIm_.get());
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
