// Certified perturbation steps: every pixel carries, beside its delta, a bound on the
// distance between the computed delta and the exact one, and every escape test either
// decides with certainty or says the pixel is in doubt. Deltas are rescaled (z = w 2^scale)
// so that they never leave the range of T. Scalar kernels for T = double and long double;
// the SIMD lanes of lane_kernels.h do exactly these operations. No OpenMP, no MPFR.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "deep/bits.h"
#include "deep/double_double.h"
#include "deep/floatexp.h"

namespace deep {

// Unit roundoff of T, and the constants of the bound in T.
template <typename T>
struct Unit {
  static constexpr T u = std::numeric_limits<T>::epsilon() / 2;
  // The bound's own roundings: a handful of non-negative terms, each rounded once.
  static constexpr T slack = 1 + 16 * u;
  static constexpr T sqrtSlack = 1 + 4 * u;
  // The escape test's band: |m - 4| within it is in doubt. 12 units of the modulus's
  // rounding near 4, with room for the band's own rounding.
  static constexpr T band = std::numeric_limits<T>::epsilon() * 64;
  // A product 2^scale w below T's normal range loses at most tinyRel |w| (2^scale is then
  // taken as 0) plus denorm (the rounding of a subnormal): absolute amounts, in z's units.
  // The bound takes them as tinyRel max(x, 1) (TinyOf): never a subnormal number, whose
  // arithmetic the processor leaves to slow microcode at every step.
  static constexpr T tinyRel = std::numeric_limits<T>::min();
  static constexpr T denorm = std::numeric_limits<T>::denorm_min();
};

// The same constants for double-double, written out: its arithmetic is not constexpr.
template <>
struct Unit<DoubleDouble> {
  static constexpr DoubleDouble u{0x1p-101};
  static constexpr DoubleDouble slack{1.0, 0x1p-97};
  static constexpr DoubleDouble sqrtSlack{1.0, 0x1p-99};
  static constexpr DoubleDouble band{0x1p-94};
  static constexpr DoubleDouble tinyRel{0x1p-969};
  static constexpr DoubleDouble denorm{0x1p-1074};
};

// The reference orbit as the certified kernels read it: Z_m rounded into T, and eps[m] at
// least |re/im[m] - Z_m| for the exact orbit of C (Euclidean, rounded up). eps[m] < 0 marks
// an index where Z_m lies below T's range (a nucleus's Z_p): its full value is special[].
template <typename T>
struct SpecialZ {
  long long index;
  CFx<long double> z;
  Fx<long double> eps;
};

template <typename T>
struct CertRef {
  const T* re;
  const T* im;
  const double* eps;
  long long length;  // L, the highest index
  const SpecialZ<T>* special;
  int specialCount;
  const SpecialZ<T>* Special(long long m) const {
    for (int i = 0; i < specialCount; ++i)
      if (special[i].index == m) return &special[i];
    return nullptr;
  }
};

// d = dm 2^de for one pixel, in T.
template <typename T>
struct PixelOffset {
  T re, im;
  std::int64_t e;  // both parts share it
};

// One pixel in a certified tier: z = w 2^scale and E >= |w - delta / 2^scale|; and, where
// a colouring needs it, the derivative dW/dc held as D 2^(scale - d.e) (the same factor of
// the delta's and d's, so that D is of order one while the step is linear). Not certified:
// it only colours.
template <typename T>
struct CertPixel {
  T wr, wi;
  T bound;
  std::int64_t scale;
  int m;  // reference index
  int k;  // count
  T dr = T(0), di = T(0);
};

// The values a pixel's steps derive from its scale: 2^scale (0 below T's range),
// d / 2^scale, and 2^(d.e - scale), the derivative's unit (0 below T's range, where the
// derivative has long outgrown it).
template <typename T>
struct Scaled {
  T sd;
  T dr, di;
  T one;
};

template <typename T>
inline Scaled<T> ScaledOf(std::int64_t scale, const PixelOffset<T>& d) {
  constexpr std::int64_t kMin = std::numeric_limits<T>::min_exponent - 1;
  constexpr std::int64_t kMax = std::numeric_limits<T>::max_exponent - 1;
  Scaled<T> s;
  s.sd = scale < kMin ? T(0) : Ldexp(T(1), static_cast<int>(scale));
  const std::int64_t shift = d.e - scale;
  if (shift > kMax) {
    s.dr = s.di = std::numeric_limits<T>::infinity();
  } else if (shift < 2 * kMin) {
    s.dr = s.di = T(0);
  } else {
    s.dr = Ldexp(d.re, static_cast<int>(shift));
    s.di = Ldexp(d.im, static_cast<int>(shift));
  }
  s.one = shift > kMax ? std::numeric_limits<T>::infinity()
          : shift < kMin ? T(0)
                         : Ldexp(T(1), static_cast<int>(shift));
  return s;
}

// The derivative held in a new scale: D 2^(old - new).
template <typename T>
inline void Rescale(CertPixel<T>& p, std::int64_t oldScale) {
  if (p.dr == T(0) && p.di == T(0)) return;
  const std::int64_t shift = oldScale - p.scale;
  const CFx<T> d = CFx<T>::Of(p.dr, p.di, shift);
  p.dr = d.Re().template To<T>();
  p.di = d.Im().template To<T>();
}

// What a test says of a pixel.
enum class Verdict : unsigned char { kGoing, kEscaped, kDoubt };

// The first scale of a pixel at z = 0: d / 2^scale of order one.
template <typename T>
inline std::int64_t StartScale(const PixelOffset<T>& d) {
  const T big = Fmax(Fabs(d.re), Fabs(d.im));
  if (big == 0) return d.e;
  int ex = 0;
  Frexp(big, &ex);
  return d.e + ex;
}

// Moves the powers of two of big (the larger part of w) into the scale.
template <typename T>
[[gnu::noinline]] bool RenormalizeBy(CertPixel<T>& p, T big) {
  int ex = 0;
  Frexp(big, &ex);
  p.wr = Ldexp(p.wr, -ex);
  p.wi = Ldexp(p.wi, -ex);
  p.bound = Ldexp(p.bound, -ex);
  p.scale += ex;
  Rescale(p, p.scale - ex);
  return true;
}

// Keeps |w| within [2^-60, 2^60] by moving powers of two into the scale; w and E change
// by the same exact factor. The test is inline, the rare move is not.
template <typename T>
[[gnu::always_inline]] inline bool Renormalize(CertPixel<T>& p) {
  const T big = Fmax(Fabs(p.wr), Fabs(p.wi));
  if (big == 0 || (big >= T(0x1p-60) && big <= T(0x1p60))) return false;
  return RenormalizeBy(p, big);
}

// At least tinyRel x for x >= 0, and a normal number.
template <typename T>
[[gnu::always_inline]] inline T TinyOf(T x) {
  return Unit<T>::tinyRel * Fmax(x, T(1));
}

// Certifies the escape test at the full iterate W = Z_m + z, given m~ = |W~|^2 computed
// from W~ = fl(Zs + 2^scale w) and rho >= |W~ - W|.
template <typename T>
inline Verdict Decide(T mq, T rho) {
  if (Fabs(mq - 4) <= 4 * rho + rho * rho + Unit<T>::band) return Verdict::kDoubt;
  return mq > 4 ? Verdict::kEscaped : Verdict::kGoing;
}

// One step of the derivative from the full iterate W = (wr, wi): D <- 2 W D + one, the
// grouping fixed so that the lanes form the same bits.
template <typename T>
[[gnu::always_inline]] inline void DerivativeStep(T wr, T wi, T& dr, T& di, T one) {
  const T a = wr * dr - wi * di;
  const T b = wr * di + wi * dr;
  dr = (a + a) + one;
  di = b + b;
}

// One step of a pixel that passed its test, at an ordinary index m (not special):
// w <- (2 Zs + sw) w + d / S, and the bound; with kDerivative, D too. mq is |W~|^2 of the
// test, the modulus the bound needs (after a rebase, the same W~).
template <typename T, bool kDerivative = false>
[[gnu::always_inline]] inline void CertStep(CertPixel<T>& p, T zr, T zi, T eps, T mq,
                                            const Scaled<T>& s) {
  constexpr T u = Unit<T>::u;
  const T sr = s.sd * p.wr, si = s.sd * p.wi;
  if constexpr (kDerivative) DerivativeStep(zr + sr, zi + si, p.dr, p.di, s.one);
  const T tr = (zr + zr) + sr;
  const T ti = (zi + zi) + si;
  const T nwr = (tr * p.wr - ti * p.wi) + s.dr;
  const T nwi = (tr * p.wi + ti * p.wr) + s.di;
  const T aw = Fabs(p.wr) + Fabs(p.wi);
  const T at = Fabs(tr) + Fabs(ti);
  const T ad = Fabs(s.dr) + Fabs(s.di);
  // |2Z + sw + delta| <= 2 |W~| (1 + 4u) + 2 eps + 2^scale E: the error is carried by it.
  const T carry = 2 * Sqrt(mq) * Unit<T>::sqrtSlack + 2 * eps + s.sd * p.bound + TinyOf(p.bound);
  // Then Z's own error on the delta, the step's roundings (4 units of |t||w| and one of d
  // over both parts, one more for d's own rounding) and what 2^scale w lost,
  // (tinyRel |w| + denorm) |w| <= 2 tinyRel max(|w|, 1)^2.
  const T big = Fmax(aw, T(1));
  const T lost = 2 * Unit<T>::tinyRel * big * big;
  const T bound =
      (p.bound * carry + 2 * eps * aw + 5 * u * at * aw + 3 * u * ad + lost) * Unit<T>::slack;
  p.wr = nwr;
  p.wi = nwi;
  p.bound = bound;
  ++p.m;
  ++p.k;
}

// The test at m and the rebase, for an ordinary index. Escaped or in doubt: the pixel is
// left as it was. Going: a rebase may have moved it to m = 0 (then s changes with it).
template <typename T>
[[gnu::always_inline]] inline Verdict CertTest(CertPixel<T>& p, const CertRef<T>& ref,
                                               const PixelOffset<T>& d, Scaled<T>& s, T& mq,
                                               T& epsOut) {
  constexpr T u = Unit<T>::u;
  const T zr = ref.re[p.m], zi = ref.im[p.m];
  const T eps = static_cast<T>(ref.eps[p.m]);
  const T sr = s.sd * p.wr, si = s.sd * p.wi;
  const T wr = zr + sr, wi = zi + si;
  mq = wr * wr + wi * wi;
  const T aW = Fabs(wr) + Fabs(wi);
  // |W~ - W| <= eps + 2^scale E + the rounding of the sum and what 2^scale w lost.
  const T aw = Fabs(p.wr) + Fabs(p.wi);
  const T rho = eps + s.sd * p.bound * (1 + 4 * u) + 2 * u * aW + TinyOf(aw + p.bound) +
                Unit<T>::tinyRel;
  const Verdict v = Decide(mq, rho);
  if (v != Verdict::kGoing) return v;
  epsOut = eps;
  if (p.m == ref.length || aW < Fabs(sr) + Fabs(si)) {
    // z <- W~ against Z_0 = 0: its error is rho (without the loss of the product, which is
    // in it already), in a scale of its own.
    const T big = Fmax(Fabs(wr), Fabs(wi));
    int ex = 0;
    if (big != 0) Frexp(big, &ex);
    const std::int64_t scale = big != 0 ? ex : p.scale;
    const std::int64_t old = p.scale;
    p.wr = Ldexp(wr, static_cast<int>(-scale));
    p.wi = Ldexp(wi, static_cast<int>(-scale));
    p.bound = Ldexp(rho * Unit<T>::slack, static_cast<int>(-scale));
    p.scale = scale;
    Rescale(p, old);
    p.m = 0;
    s = ScaledOf(scale, d);
    epsOut = 0;
  }
  return Verdict::kGoing;
}

// The test, rebase and step at a special index (Z_m below T's range), in numbers with an
// exponent of their own; the pixel's own scale carries the rest. Only a nucleus's Z_p is
// special in practice, where the rebase is due anyway.
template <typename T, bool kDerivative = false>
inline Verdict SpecialStep(CertPixel<T>& p, const CertRef<T>& ref, const PixelOffset<T>& d,
                           Scaled<T>& s) {
  using L = long double;
  // The step is computed in long double: its roundings, or T's where T is narrower.
  const L u = std::max(static_cast<L>(Unit<T>::u), Unit<L>::u);
  const SpecialZ<T>& sp = *ref.Special(p.m);
  const CFx<L> z = CFx<L>::Of(static_cast<L>(p.wr), static_cast<L>(p.wi), p.scale);
  const CFx<L> w = sp.z + z;
  // |W~ - W| <= eps + 2^scale E + the rounding of the sum.
  const Fx<L> rho = RoundedUp(sp.eps + Fx<L>::Of(static_cast<L>(p.bound), p.scale) +
                              Fx<L>::Of(2 * u) * w.SumNorm());
  const L rhoL = rho.template To<L>();
  const L wr = w.Re().template To<L>(), wi = w.Im().template To<L>();
  const Verdict v = Decide<L>(wr * wr + wi * wi, rhoL + Unit<L>::denorm);
  if (v != Verdict::kGoing) return v;
  // At a special index the rebase is unconditional: w is far larger than Z_m there, or the
  // pixel would lose nothing by it.
  const std::int64_t scale = w.IsZero() ? p.scale : w.e;
  const std::int64_t old = p.scale;
  p.wr = static_cast<T>(w.re);
  p.wi = static_cast<T>(w.im);
  // With the rounding of W's parts into T.
  const Fx<L> error = RoundedUp(rho + Fx<L>::Of(2 * u) * w.SumNorm());
  p.bound = RoundedUp(error.Ldexp(-scale)).template To<T>();
  p.scale = scale;
  Rescale(p, old);
  p.m = 0;
  s = ScaledOf(scale, d);
  CertStep<T, kDerivative>(p, 0, 0, 0, static_cast<T>(wr * wr + wi * wi), s);
  return Verdict::kGoing;
}

}  // namespace deep
