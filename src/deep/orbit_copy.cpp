// Rounding the orbit into T, with the bound of each rounded value.
#include "deep/orbit_copy.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace deep {

namespace {

// v in MPFR to the nearest T; for double-double, the nearest double and the nearest double
// to what is left.
template <typename T>
T Nearest(mpfr_srcptr v) {
  if constexpr (std::is_same_v<T, double>) {
    return mpfr_get_d(v, MPFR_RNDN);
  } else if constexpr (std::is_same_v<T, long double>) {
    return mpfr_get_ld(v, MPFR_RNDN);
  } else {
    const double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_t t;
    mpfr_init2(t, mpfr_get_prec(v) + 256);
    mpfr_set_d(t, hi, MPFR_RNDN);
    mpfr_sub(t, v, t, MPFR_RNDN);
    const double lo = mpfr_get_d(t, MPFR_RNDN);
    mpfr_clear(t);
    return T(hi, lo);
  }
}

// x in MPFR exactly, at t's precision.
template <typename T>
void SetExactly(mpfr_ptr t, T x) {
  if constexpr (std::is_same_v<T, double>) {
    mpfr_set_d(t, x, MPFR_RNDN);
  } else if constexpr (std::is_same_v<T, long double>) {
    mpfr_set_ld(t, x, MPFR_RNDN);
  } else {
    mpfr_set_d(t, x.hi, MPFR_RNDN);
    mpfr_add_d(t, t, x.lo, MPFR_RNDN);
  }
}

// At least |v - x|, formed in MPFR exactly (enough bits for both) and rounded up.
template <typename T>
FloatExp DistanceUp(mpfr_srcptr v, T x) {
  mpfr_t t;
  mpfr_init2(t, mpfr_get_prec(v) + 256);
  SetExactly(t, x);
  mpfr_sub(t, v, t, MPFR_RNDN);
  long e = 0;
  const double m = mpfr_zero_p(t) ? 0.0 : std::fabs(mpfr_get_d_2exp(&e, t, MPFR_RNDA));
  mpfr_clear(t);
  return RoundedUp(FloatExp::Of(m, e));
}

// The full value of a tiny Z, its parts with long double mantissas, and their rounding.
CFx<long double> Full(mpfr_srcptr zr, mpfr_srcptr zi, FloatExp& rounding) {
  long er = 0, ei = 0;
  const long double mr = mpfr_zero_p(zr) ? 0.0L : mpfr_get_ld_2exp(&er, zr, MPFR_RNDN);
  const long double mi = mpfr_zero_p(zi) ? 0.0L : mpfr_get_ld_2exp(&ei, zi, MPFR_RNDN);
  const CFx<long double> z = CFx<long double>::Of(Fx<long double>::Of(mr, er),
                                                  Fx<long double>::Of(mi, ei));
  // Each part to 64 bits once, the common exponent once more: 4 units of long double.
  rounding = RoundedUp(FloatExp::From(z.Abs()) * FloatExp::Of(0x1p-61));
  return z;
}

}  // namespace

template <typename T>
void OrbitCopy<T>::Reserve(std::size_t entries) {
  re.reserve(entries);
  im.reserve(entries);
  eps.reserve(entries);
}

template <typename T>
void OrbitCopy<T>::Append(mpfr_srcptr zr, mpfr_srcptr zi, FloatExp error) {
  const T r = Nearest<T>(zr), i = Nearest<T>(zi);
  const long long index = static_cast<long long>(re.size());
  re.push_back(r);
  im.push_back(i);
  // Below 2^(min_exponent + 64) the rounded value no longer carries T's precision.
  const long limit = std::numeric_limits<T>::min_exponent + 64;
  const bool tiny = !(mpfr_zero_p(zr) && mpfr_zero_p(zi)) &&
                    (mpfr_zero_p(zr) || mpfr_get_exp(zr) < limit) &&
                    (mpfr_zero_p(zi) || mpfr_get_exp(zi) < limit);
  if (tiny) {
    FloatExp rounding;
    const CFx<long double> full = Full(zr, zi, rounding);
    special.push_back({index, full, Fx<long double>::From(RoundedUp(error + rounding))});
    eps.push_back(-1);
    return;
  }
  const FloatExp dr = DistanceUp(zr, r), di = DistanceUp(zi, i);
  const FloatExp big = Max(dr, di);
  FloatExp e = error;
  if (!big.IsZero())
    e = e + RoundedUp(FloatExp::Of(std::hypot(dr.To(-big.e), di.To(-big.e)), big.e));
  // As a double, rounded up: at least the smallest subnormal.
  double d = RoundedUp(e).To();
  if (!(d > 0) && !e.IsZero()) d = std::numeric_limits<double>::denorm_min();
  eps.push_back(d);
}

template struct OrbitCopy<double>;
template struct OrbitCopy<long double>;
template struct OrbitCopy<DoubleDouble>;

}  // namespace deep
