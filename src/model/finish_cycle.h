// The end of an orbit found periodic: from the count of the repeat on to the target count,
// with the same bits as single steps. Scalar kernels only; no packs, no OpenMP.
#pragma once

#include "model/cycle.h"
#include "model/kernels.h"

namespace lanes {

// Brings an orbit whose iterate z at count k repeats the one p counts earlier to count
// n. Tested steps first, until z comes back: that happens after the cycle's least
// period q (a divisor of p), and every value of the cycle has then passed the escape
// test, even where it was reached inside test-free blocks. Whole periods of q then
// leave z as it is, and the last (n - k) mod q steps are taken. Returns false if the
// pixel escaped on the way, which an exact repeat rules out.
template <typename T, typename Counter>
inline bool FinishCycle(T& zr, T& zi, int& k, T cr, T ci, int n, int p, T radiusSq,
                        Counter&& tally) {
  const T re = zr, im = zi;
  const int from = k;
  bool back = false;
  while (k < n && k - from < p) {
    const T zr2 = zr * zr;
    const T zi2 = zi * zi;
    if (zr2 + zi2 > radiusSq) break;
    zi = zi * (zr + zr) + ci;
    zr = (zr2 - zi2) + cr;
    ++k;
    if (kernels::SameValueBits(zr, re) && kernels::SameValueBits(zi, im)) {
      back = true;
      break;
    }
  }
  tally.Add(k - from);
  if (!back) {
    if (k < n && k - from < p) return false;
    // At n, or (were the repeat not exact) plain tested steps on to n.
    return kernels::JumpPixel(zr, zi, k, cr, ci, n, 0, radiusSq, tally);
  }
  const int q = k - from;
  k += (n - k) / q * q;
  return kernels::JumpPixel(zr, zi, k, cr, ci, n, 0, radiusSq, tally);
}

}  // namespace lanes
