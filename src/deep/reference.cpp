// The MPFR reference orbit: one complex square and add per index, rounded once into the
// delta type. No OpenMP, no SDL.
#include "deep/reference.h"

#include <algorithm>

namespace deep {

ReferenceOrbit::ReferenceOrbit(mpfr_srcptr cRe, mpfr_srcptr cIm, mpfr_prec_t prec, bool wide,
                               int period)
    : prec_(prec),
      wide_(wide),
      period_(period),
      cRe_(prec),
      cIm_(prec),
      zRe_(prec),
      zIm_(prec),
      sqRe_(prec),
      sqIm_(prec),
      cross_(prec) {
  mpfr_set(cRe_.get(), cRe, MPFR_RNDN);
  mpfr_set(cIm_.get(), cIm, MPFR_RNDN);
  Store();  // Z_0 = 0
  GrowTo(1, Progress{});
}

void ReferenceOrbit::Store() {
  if (wide_) {
    reL_.push_back(mpfr_get_ld(zRe_.get(), MPFR_RNDN));
    imL_.push_back(mpfr_get_ld(zIm_.get(), MPFR_RNDN));
  } else {
    reD_.push_back(mpfr_get_d(zRe_.get(), MPFR_RNDN));
    imD_.push_back(mpfr_get_d(zIm_.get(), MPFR_RNDN));
  }
}

bool ReferenceOrbit::GrowTo(long long target, const Progress& progress) {
  target = std::min(target, kMaxReferenceLength);
  if (period_ > 0) target = std::min<long long>(target, period_);
  if (length_ >= target || Finished()) return true;
  const std::size_t want = static_cast<std::size_t>(target) + 1;
  if (wide_) {
    reL_.reserve(want);
    imL_.reserve(want);
  } else {
    reD_.reserve(want);
    imD_.reserve(want);
  }
  long long sinceCheck = 0;
  while (length_ < target && !escaped_) {
    // Z <- Z^2 + C from the old parts. The squares of Z are still there from the escape
    // test of the last pass (zero at Z_0), so each index costs three products, not five.
    mpfr_mul(cross_.get(), zRe_.get(), zIm_.get(), MPFR_RNDN);
    mpfr_sub(zRe_.get(), sqRe_.get(), sqIm_.get(), MPFR_RNDN);
    mpfr_add(zRe_.get(), zRe_.get(), cRe_.get(), MPFR_RNDN);
    mpfr_mul_2ui(zIm_.get(), cross_.get(), 1, MPFR_RNDN);
    mpfr_add(zIm_.get(), zIm_.get(), cIm_.get(), MPFR_RNDN);
    Store();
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

std::size_t ReferenceOrbit::Bytes() const {
  return reD_.capacity() * sizeof(double) * 2 + reL_.capacity() * sizeof(long double) * 2;
}

}  // namespace deep
