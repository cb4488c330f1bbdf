// The certified per-pixel loops: one pass of Step, the jump of one pixel with BLA skips,
// and the look-ahead of one sample, for T = double or long double. Each ends a pixel's run
// in its tier with a verdict: going (at the target), escaped, or in doubt. No OpenMP, no
// MPFR.
#pragma once

#include "deep/cert_bla.h"
#include "deep/certified.h"

namespace deep {

// BLA nodes are looked up only where m - 1 is a multiple of this: nodes of 16 and more
// start there, a rebase leads there (m = 1), and a skip lands on such an m again; the
// shorter nodes in between save less than their lookups cost.
inline constexpr int kBlaAlign = 16;

// Whether a pixel at m looks for a node before its step.
inline bool BlaDue(int m) { return m >= 1 && ((m - 1) & (kBlaAlign - 1)) == 0; }

// One move of a pixel towards `target`: at a special index the floating-exponent step;
// else the test (and rebase), then the longest valid node where one is due, or one exact
// step. The SIMD lanes make exactly these moves. kDerivative: dW/dc moves along.
template <typename T, bool kDerivative = false>
[[gnu::always_inline]] inline Verdict CertMove(CertPixel<T>& p, const CertRef<T>& ref,
                                               const PixelOffset<T>& d, Scaled<T>& s,
                                               const CertBla<T>* bla, FloatExp sigma,
                                               int target) {
  if (ref.eps[p.m] < 0) {
    const Verdict v = SpecialStep<T, kDerivative>(p, ref, d, s);
    if (v == Verdict::kGoing && Renormalize(p)) s = ScaledOf(p.scale, d);
    return v;
  }
  T mq, eps;
  const Verdict v = CertTest(p, ref, d, s, mq, eps);
  if (v != Verdict::kGoing) return v;
  if (bla != nullptr && BlaDue(p.m)) {
    int length = 0;
    const FloatExp rho = DeltaBound(p);
    if (const CertNode<T>* node = bla->Lookup(p.m, rho, target - p.k, length, kBlaAlign)) {
      ApplyNode(p, *node, length, d, rho, sigma, s);
      if (Renormalize(p)) s = ScaledOf(p.scale, d);
      return Verdict::kGoing;
    }
  }
  CertStep<T, kDerivative>(p, ref.re[p.m], ref.im[p.m], eps, mq, s);
  if (Renormalize(p)) s = ScaledOf(p.scale, d);
  return Verdict::kGoing;
}

// One test (and rebase) of the pixel at its index, then one exact step unless it escaped
// or fell in doubt: a move without a table.
template <typename T, bool kDerivative = false>
[[gnu::always_inline]] inline Verdict CertAdvance(CertPixel<T>& p, const CertRef<T>& ref,
                                                  const PixelOffset<T>& d, Scaled<T>& s) {
  return CertMove<T, kDerivative>(p, ref, d, s, nullptr, FloatExp{}, 0);
}

// Brings a pixel from its count to `target` (or its escape, or doubt); with a table, skips
// by the longest valid node where one is due.
template <typename T, bool kDerivative = false>
inline Verdict CertJump(CertPixel<T>& p, const CertRef<T>& ref, const PixelOffset<T>& d,
                        const CertBla<T>* bla, int target) {
  Scaled<T> s = ScaledOf(p.scale, d);
  const FloatExp sigma = OffsetBound(d);
  while (p.k < target) {
    const Verdict v = CertMove<T, kDerivative>(p, ref, d, s, bla, sigma, target);
    if (v != Verdict::kGoing) return v;
  }
  return Verdict::kGoing;
}

// The pixel at the start of its run: z = 0 at count 0.
template <typename T>
inline CertPixel<T> StartPixel(const PixelOffset<T>& d) {
  return {T(0), T(0), T(0), StartScale(d), 0, 0, T(0), T(0)};
}

}  // namespace deep
