// Numbers with an exponent of their own: Fx<M> is m * 2^e with a mantissa of type M
// (double or long double; 0.5 <= |m| < 1, or m = 0 and e = 0) and a 64-bit exponent, the
// range of MPFR's exponents at a few times the cost of M; CFx<M> is a complex value with
// one exponent for both parts. Every operation rounds its mantissa as M's operations do.
// Plain arithmetic; no MPFR, no state.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "deep/bits.h"
#include "deep/double_double.h"  // so that Fx<DoubleDouble> finds its Frexp and Ldexp

namespace deep {

template <typename M>
struct Fx {
  M m = 0;
  std::int64_t e = 0;

  // The exponent of zero: below every other, far from overflowing when added to.
  static constexpr std::int64_t kZeroExponent = std::numeric_limits<std::int64_t>::min() / 4;

  // x * 2^k for a finite x, normalised.
  static Fx Of(M x, std::int64_t k = 0) {
    if (x == 0 || !IsFinite(x)) return {x == 0 ? M(0) : x, 0};
    int ex = 0;
    const M f = deep::Frexp(x, &ex);
    return {f, k + ex};
  }
  // A value of another mantissa type, its mantissa rounded once.
  template <typename N>
  static Fx From(Fx<N> x) {
    return Of(static_cast<M>(x.m), x.e);
  }

  bool IsZero() const { return m == 0; }
  // m * 2^(e + k) in T: 0 below T's range (subnormals on the way), infinite above it.
  template <typename T = M>
  T To(std::int64_t k = 0) const {
    if (m == 0) return T(0);
    constexpr std::int64_t kRange = std::numeric_limits<T>::max_exponent + 80;
    const std::int64_t x = e + k;
    if (x > kRange) return Copysign(std::numeric_limits<T>::infinity(), static_cast<T>(m));
    if (x < -kRange) return Copysign(T(0), static_cast<T>(m));
    return deep::Ldexp(static_cast<T>(m), static_cast<int>(x));
  }
  // |x| lies in [2^(e - 1), 2^e); kZeroExponent for 0.
  std::int64_t Exponent() const { return m == 0 ? kZeroExponent : e; }

  Fx Abs() const { return {Fabs(m), e}; }
  Fx Negated() const { return {-m, e}; }
  Fx Ldexp(std::int64_t k) const { return {m, m == 0 ? 0 : e + k}; }

  friend Fx operator*(Fx a, Fx b) { return Of(a.m * b.m, a.e + b.e); }
  friend Fx operator/(Fx a, Fx b) { return Of(a.m / b.m, a.e - b.e); }
  friend Fx operator+(Fx a, Fx b) {
    if (a.m == 0) return b;
    if (b.m == 0) return a;
    if (a.e < b.e) std::swap(a, b);
    const std::int64_t gap = a.e - b.e;
    // Further apart, b lies below half a unit in the last place of a.
    if (gap > std::numeric_limits<M>::digits + 2) return a;
    return Of(a.m + deep::Ldexp(b.m, -static_cast<int>(gap)), a.e);
  }
  friend Fx operator-(Fx a, Fx b) { return a + b.Negated(); }

  friend bool operator<(Fx a, Fx b) {
    if (a.m == 0 || b.m == 0 || (a.m < 0) != (b.m < 0)) return a.m < b.m;
    if (a.e != b.e) return a.m > 0 ? a.e < b.e : a.e > b.e;
    return a.m < b.m;
  }
  friend bool operator>(Fx a, Fx b) { return b < a; }
  friend bool operator<=(Fx a, Fx b) { return !(b < a); }
  friend bool operator>=(Fx a, Fx b) { return !(a < b); }
};

using FloatExp = Fx<double>;

// At least |x|: the mantissa raised by `ulps` units of M's unit roundoff, so that a bound
// stays a bound after the roundings of its own computation.
template <typename M>
Fx<M> RoundedUp(Fx<M> x, int ulps = 4) {
  return Fx<M>::Of(Fabs(x.m) * (1 + ulps * std::numeric_limits<M>::epsilon()), x.e);
}

template <typename M>
Fx<M> Max(Fx<M> a, Fx<M> b) {
  return a < b ? b : a;
}

// (re + i im) * 2^e, the larger part normalised to [0.5, 1) (both 0 and e = 0 for zero).
template <typename M>
struct CFx {
  M re = 0, im = 0;
  std::int64_t e = 0;

  static CFx Of(M re, M im, std::int64_t k = 0) {
    const M big = Fmax(Fabs(re), Fabs(im));
    if (big == 0 || !IsFinite(big)) return {big == 0 ? M(0) : re, big == 0 ? M(0) : im, 0};
    int ex = 0;
    deep::Frexp(big, &ex);
    return {deep::Ldexp(re, -ex), deep::Ldexp(im, -ex), k + ex};
  }
  static CFx Of(Fx<M> re, Fx<M> im) {
    if (re.m == 0 && im.m == 0) return {};
    const std::int64_t top = re.m == 0 ? im.e : im.m == 0 ? re.e : std::max(re.e, im.e);
    return Of(re.template To<M>(-top), im.template To<M>(-top), top);
  }
  template <typename N>
  static CFx From(CFx<N> x) {
    return Of(static_cast<M>(x.re), static_cast<M>(x.im), x.e);
  }

  bool IsZero() const { return re == 0 && im == 0; }
  Fx<M> Re() const { return Fx<M>::Of(re, e); }
  Fx<M> Im() const { return Fx<M>::Of(im, e); }
  // At least the modulus.
  Fx<M> Abs() const { return RoundedUp(Fx<M>::Of(Hypot(re, im), e)); }
  // At least |re| + |im|.
  Fx<M> SumNorm() const { return RoundedUp(Fx<M>::Of(Fabs(re) + Fabs(im), e)); }

  friend CFx operator*(CFx a, CFx b) {
    return Of(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re, a.e + b.e);
  }
  friend CFx operator+(CFx a, CFx b) {
    if (a.IsZero()) return b;
    if (b.IsZero()) return a;
    if (a.e < b.e) std::swap(a, b);
    const std::int64_t gap = a.e - b.e;
    if (gap > std::numeric_limits<M>::digits + 2) return a;
    const int s = -static_cast<int>(gap);
    return Of(a.re + deep::Ldexp(b.re, s), a.im + deep::Ldexp(b.im, s), a.e);
  }
};

using ComplexExp = CFx<double>;

}  // namespace deep
