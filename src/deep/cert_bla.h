// The certified BLA table: nodes z <- A z + B d over a reference orbit, each valid while
// the exact delta stays below its radius, and each carrying a bound on the terms it drops
// (D <= lz rho + ld sigma + qzz rho^2 + qzd rho sigma + qdd sigma^2 for |delta| <= rho,
// |d| <= sigma), so that a pixel's error bound follows every skip. Coefficients in numbers
// with their own exponent, so that no depth overflows them. No OpenMP, no MPFR.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deep/certified.h"
#include "deep/floatexp.h"

namespace deep {

// A non-negative value in a float mantissa and a 32-bit exponent, rounded up (a bound) or
// down (a radius) when it is made: the compact numbers of the table.
struct Bound32 {
  float m = 0;
  std::int32_t e = 0;
  static Bound32 Up(FloatExp x);
  static Bound32 Down(FloatExp x);
  // The mantissa is kept in [0.5, 1), so the value needs no normalising.
  FloatExp Get() const { return {static_cast<double>(m), m == 0 ? 0 : e}; }
};

// The dropped terms of a node, for |delta| <= rho and |d| <= sigma.
struct DropBound {
  Bound32 lz, ld, qzz, qzd, qdd;
  FloatExp At(FloatExp rho, FloatExp sigma) const;
};

template <typename M>
struct CertNode {
  CFx<M> a, b;
  DropBound drop;
};

template <typename M>
class CertBla {
 public:
  // Levels 1 and up over the orbit of ref (Z_0 ... Z_L) for pixels with |d| <= dMax; a
  // single step from m is valid while |delta| < 2 epsilon |Z_m|. Level k holds the nodes
  // from m = 1 + i 2^k that end at or before L.
  void Build(const CertRef<M>& ref, double epsilon, FloatExp dMax);

  // The longest node from m >= 1 with at most `left` iterations that is valid for an exact
  // delta of modulus at most rho; null when none is. Valid levels at m form a prefix (a
  // node's radius never exceeds its first half's), so the search climbs until one fails.
  // Nodes shorter than minLength are not taken.
  const CertNode<M>* Lookup(long long m, FloatExp rho, long long left, int& length,
                            int minLength = 2) const {
    const unsigned long long j = static_cast<unsigned long long>(m - 1);
    int top = static_cast<int>(levels_.size());
    if (j != 0) top = std::min(top, std::countr_zero(j));
    if (left < 2) return nullptr;
    top = std::min(top, 63 - std::countl_zero(static_cast<unsigned long long>(left)));
    const CertNode<M>* best = nullptr;
    for (int k = 1; k <= top; ++k) {
      const std::size_t i = static_cast<std::size_t>(j >> k);
      const std::vector<Bound32>& r = radii_[static_cast<std::size_t>(k - 1)];
      if (i >= r.size() || !(rho < r[i].Get())) break;
      best = &levels_[static_cast<std::size_t>(k - 1)][i];
      length = 1 << k;
    }
    return length >= minLength ? best : nullptr;
  }

  long long Length() const { return length_; }
  long long NodeCount() const;
  std::size_t Bytes() const;
  void Reset() {
    levels_.clear();
    radii_.clear();
    length_ = 0;
  }

 private:
  std::vector<std::vector<CertNode<M>>> levels_;  // levels_[k - 1] is level k
  std::vector<std::vector<Bound32>> radii_;       // the nodes' radii, level by level
  long long length_ = 0;
};

extern template class CertBla<double>;
extern template class CertBla<long double>;
extern template class CertBla<DoubleDouble>;

}  // namespace deep

namespace deep {

// Applies a valid node to a pixel at m: z <- A z + B d, with the bound carried through it
// (|A| E, the dropped terms at rho >= |delta| and sigma >= |d|, the roundings of the two
// products and the sum, and d's own), and the pixel moved to a scale of its own. A
// derivative the pixel carries (one that is not 0) goes through the node too.
template <typename T>
inline void ApplyNode(CertPixel<T>& p, const CertNode<T>& node, int length,
                      const PixelOffset<T>& d, FloatExp rho, FloatExp sigma, Scaled<T>& s) {
  const double u = static_cast<double>(Unit<T>::u);
  const CFx<T> z = CFx<T>::Of(p.wr, p.wi, p.scale);
  const CFx<T> dd = CFx<T>::Of(d.re, d.im, d.e);
  const CFx<T> next = node.a * z + node.b * dd;
  const FloatExp aAbs = FloatExp::From(node.a.Abs()), bAbs = FloatExp::From(node.b.Abs());
  const FloatExp zAbs = FloatExp::From(z.Abs());
  const FloatExp e = FloatExp::Of(static_cast<double>(p.bound), p.scale);
  const FloatExp error = RoundedUp(aAbs * RoundedUp(e) + node.drop.At(rho, sigma) +
                                   FloatExp::Of(6 * u) * (aAbs * zAbs + bAbs * sigma));
  const std::int64_t scale = next.IsZero() ? p.scale : next.e;
  // dW/dc through the node: A dW/dc + B (d is c - C), held in the new scale.
  if (p.dr != T(0) || p.di != T(0)) {
    const CFx<T> dw = node.a * CFx<T>::Of(p.dr, p.di, p.scale - d.e) + node.b;
    const CFx<T> held = CFx<T>::Of(dw.re, dw.im, dw.e + d.e - scale);
    p.dr = held.Re().template To<T>();
    p.di = held.Im().template To<T>();
  }
  p.wr = next.re;
  p.wi = next.im;
  p.bound = RoundedUp(error.Ldexp(-scale)).template To<T>();
  p.scale = scale;
  p.m += length;
  p.k += length;
  s = ScaledOf(scale, d);
}

// rho >= |delta| for a pixel: (|w| + E) 2^scale, as a bound.
template <typename T>
inline FloatExp DeltaBound(const CertPixel<T>& p) {
  return RoundedUp(FloatExp::Of(static_cast<double>((Fabs(p.wr) + Fabs(p.wi) + p.bound) *
                                                    (1 + 4 * Unit<T>::u)),
                                p.scale));
}

// sigma >= |d| for the exact d (d itself rounded to nearest once).
template <typename T>
inline FloatExp OffsetBound(const PixelOffset<T>& d) {
  return RoundedUp(
      FloatExp::Of(static_cast<double>(Hypot(d.re, d.im) * (1 + 4 * Unit<T>::u)), d.e));
}

}  // namespace deep
