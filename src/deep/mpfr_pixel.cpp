// Direct MPFR iteration of one pixel.
#include "deep/mpfr_pixel.h"

#include <cmath>

namespace deep {

// -log2 s lies in (-e, 1 - e] for s = m 2^e.
mpfr_prec_t DirectBits(Fx<long double> spacing) {
  const std::int64_t below = spacing.IsZero() ? 0 : 1 - spacing.e;
  // A spacing of 2^-100 is 0.5 * 2^-99, so below is 100 and the result 292 bits; a zero spacing,
  // or one of 1 or more, gets 192.
  return static_cast<mpfr_prec_t>(std::max<std::int64_t>(below, 0) + 192);
}

MpfrPixel::MpfrPixel(const BigReal& cRe, const BigReal& cIm, mpfr_prec_t bits, bool derivative)
    : cr_(bits),
      ci_(bits),
      wr_(bits),
      wi_(bits),
      wr2_(bits),
      wi2_(bits),
      t_(bits),
      derivative_(derivative) {
  cr_.Set(cRe);
  ci_.Set(cIm);
}

bool MpfrPixel::JumpTo(int& k, int n) {
  for (; k < n; ++k) {
    mpfr_sqr(wr2_.get(), wr_.get(), MPFR_RNDN);
    mpfr_sqr(wi2_.get(), wi_.get(), MPFR_RNDN);
    mpfr_add(t_.get(), wr2_.get(), wi2_.get(), MPFR_RNDN);
    // Leaves before w or k changes, so both still describe the escaped iterate; a modulus of
    // exactly 2 goes on.
    if (mpfr_cmp_ui(t_.get(), 4) > 0) return false;
    if (derivative_) {
      // dW <- 2 W dW + 1 from the old W, rounded to long double.
      const CFx<long double> w = CFx<long double>::Of(wr_.ToFx(), wi_.ToFx());
      dw_ = CFx<long double>::Of(2, 0) * w * dw_ + CFx<long double>::Of(1, 0);
    }
    // The cross product needs both old parts, so it comes before either is overwritten; wr_ can
    // follow wi_ because its squares are already stored.
    mpfr_mul(t_.get(), wr_.get(), wi_.get(), MPFR_RNDN);
    mpfr_mul_2ui(t_.get(), t_.get(), 1, MPFR_RNDN);
    mpfr_add(wi_.get(), t_.get(), ci_.get(), MPFR_RNDN);
    mpfr_sub(wr_.get(), wr2_.get(), wi2_.get(), MPFR_RNDN);
    mpfr_add(wr_.get(), wr_.get(), cr_.get(), MPFR_RNDN);
  }
  // The iterate at count n is itself untested here; Escaped() tells.
  return true;
}

// Overwrites only scratch values that JumpTo recomputes at each step, so it may be called between
// jumps.
bool MpfrPixel::Escaped() {
  mpfr_sqr(wr2_.get(), wr_.get(), MPFR_RNDN);
  mpfr_sqr(wi2_.get(), wi_.get(), MPFR_RNDN);
  mpfr_add(t_.get(), wr2_.get(), wi2_.get(), MPFR_RNDN);
  return mpfr_cmp_ui(t_.get(), 4) > 0;
}

}  // namespace deep
