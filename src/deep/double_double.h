// DoubleDouble: a value hi + lo of two doubles with |lo| <= half a unit of hi, about 106
// bits of significand in double's range, from error-free transformations (TwoSum, and
// Dekker's product, exact because nothing is contracted into fused multiply-adds). The
// type of the tier that settles pixels which double and long double deltas leave in
// doubt. Plain arithmetic; no state.
#pragma once

#include <cmath>
#include <limits>

#include "deep/bits.h"

namespace deep {

struct DoubleDouble {
  double hi = 0, lo = 0;

  constexpr DoubleDouble() = default;
  constexpr DoubleDouble(double x) : hi(x), lo(0) {}  // NOLINT: a double is one exactly
  constexpr DoubleDouble(int x) : hi(x), lo(0) {}     // NOLINT
  constexpr DoubleDouble(double h, double l) : hi(h), lo(l) {}
  explicit DoubleDouble(long double x) {
    hi = static_cast<double>(x);
    lo = static_cast<double>(x - static_cast<long double>(hi));
  }
  explicit operator double() const { return hi + lo; }
  explicit operator long double() const {
    return static_cast<long double>(hi) + static_cast<long double>(lo);
  }
};

namespace dd {

// a + b = s + e exactly.
inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double v = s - a;
  const double e = (a - (s - v)) + (b - v);
  return {s, e};
}
inline DoubleDouble QuickTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
// Dekker's split: a = hi + lo with 26-bit halves.
inline void Split(double a, double& hi, double& lo) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  hi = t - (t - a);
  lo = a - hi;
}
// a * b = p + e exactly (for products far from overflow and underflow).
inline DoubleDouble TwoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, e};
}

}  // namespace dd

inline DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = dd::TwoSum(a.hi, b.hi);
  const DoubleDouble t = dd::TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = dd::QuickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return dd::QuickTwoSum(s.hi, s.lo);
}
inline DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }
inline DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + (-b); }
inline DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = dd::TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return dd::QuickTwoSum(p.hi, p.lo);
}
inline DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  DoubleDouble r = a - b * DoubleDouble(q1);
  const double q2 = r.hi / b.hi;
  r = r - b * DoubleDouble(q2);
  const double q3 = r.hi / b.hi;
  return DoubleDouble(dd::QuickTwoSum(q1, q2)) + DoubleDouble(q3);
}
inline DoubleDouble& operator+=(DoubleDouble& a, DoubleDouble b) { return a = a + b; }
inline DoubleDouble& operator*=(DoubleDouble& a, DoubleDouble b) { return a = a * b; }

inline bool operator<(DoubleDouble a, DoubleDouble b) {
  return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}
inline bool operator>(DoubleDouble a, DoubleDouble b) { return b < a; }
inline bool operator<=(DoubleDouble a, DoubleDouble b) { return !(b < a); }
inline bool operator>=(DoubleDouble a, DoubleDouble b) { return !(a < b); }
inline bool operator==(DoubleDouble a, DoubleDouble b) { return a.hi == b.hi && a.lo == b.lo; }
inline bool operator!=(DoubleDouble a, DoubleDouble b) { return !(a == b); }

inline DoubleDouble Fabs(DoubleDouble a) { return a.hi < 0 ? -a : a; }
inline DoubleDouble Fmax(DoubleDouble a, DoubleDouble b) { return a < b ? b : a; }
inline bool IsFinite(DoubleDouble a) { return std::isfinite(a.hi) && std::isfinite(a.lo); }
inline DoubleDouble Copysign(DoubleDouble a, DoubleDouble s) {
  return (a.hi < 0) != (s.hi < 0 || (s.hi == 0 && std::signbit(s.hi))) ? -a : a;
}
// One Newton step from the double root: correct to about 2^-104 relative.
inline DoubleDouble Sqrt(DoubleDouble a) {
  if (!(a.hi > 0)) return DoubleDouble(std::sqrt(a.hi));
  const double x = std::sqrt(a.hi);
  const DoubleDouble r = a - dd::TwoProd(x, x);
  return dd::QuickTwoSum(x, r.hi / (2 * x));
}
inline DoubleDouble Hypot(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble x = Fabs(a), y = Fabs(b);
  const DoubleDouble big = Fmax(x, y);
  if (big.hi == 0 || !IsFinite(big)) return big;
  int e = 0;
  Frexp(big.hi, &e);
  const auto scaled = [e](DoubleDouble v) { return DoubleDouble(Ldexp(v.hi, -e), Ldexp(v.lo, -e)); };
  const DoubleDouble xs = scaled(x), ys = scaled(y);
  const DoubleDouble r = Sqrt(xs * xs + ys * ys);
  return {Ldexp(r.hi, e), Ldexp(r.lo, e)};
}
inline DoubleDouble Frexp(DoubleDouble a, int* e) {
  const double h = Frexp(a.hi, e);
  return {h, a.hi == 0 || !std::isfinite(a.hi) ? a.lo : Ldexp(a.lo, -*e)};
}
inline DoubleDouble Ldexp(DoubleDouble a, int k) { return {Ldexp(a.hi, k), Ldexp(a.lo, k)}; }

}  // namespace deep

// The limits the certified kernels read: a unit roundoff that covers every operation
// above (2^-101, with room), and the range where lo stays a normal number.
template <>
class std::numeric_limits<deep::DoubleDouble> {
 public:
  static constexpr bool is_specialized = true;
  static constexpr int digits = 104;
  static constexpr int min_exponent = -968;
  static constexpr int max_exponent = 1024;
  static constexpr deep::DoubleDouble epsilon() { return deep::DoubleDouble(0x1p-100); }
  static constexpr deep::DoubleDouble min() { return deep::DoubleDouble(0x1p-969); }
  static constexpr deep::DoubleDouble denorm_min() { return deep::DoubleDouble(0x1p-1074); }
  static constexpr deep::DoubleDouble max() { return deep::DoubleDouble(0x1p1023); }
  static constexpr deep::DoubleDouble infinity() {
    return deep::DoubleDouble(std::numeric_limits<double>::infinity());
  }
};
