// Per-pixel perturbation kernels: the escape and rebase test, one exact step, the jump of
// one pixel with BLA skips, and their row loops. No OpenMP, no SDL, no MPFR.
#pragma once

#include <cmath>

#include "deep/bla.h"

namespace deep {

// The stored reference orbit as the kernels read it: Z_0 ... Z_length.
template <typename T>
struct RefView {
  const T* re;
  const T* im;
  long long length;
};

// Pixel arrays of one row.
template <typename T>
struct DeepRow {
  T* zRe;
  T* zIm;
  int* refIndex;
  unsigned char* active;
  int* pixIter;
  const T* dRe;  // d's real part per column
  T dIm;         // d's imaginary part for the whole row
  int width;
};

// |Re v| + |Im v|: within a factor sqrt(2) of the modulus, and it never underflows the way
// a squared modulus does. Cheaper than the larger of the two on the x87 unit.
template <typename T>
inline T SumNorm(T x, T y) {
  return std::fabs(x) + std::fabs(y);
}

// The escape test on the full iterate Z_m + z, then the rebase: to Z_0 = 0 when the
// iterate is smaller than the delta, or when m is the last stored index. False: escaped.
template <typename T>
[[gnu::always_inline]] inline bool TestAndRebase(T& x, T& y, int& m, const RefView<T>& ref,
                                                 T radiusSq) {
  const T wr = ref.re[m] + x;
  const T wi = ref.im[m] + y;
  if (wr * wr + wi * wi > radiusSq) return false;
  if (m == ref.length || SumNorm(wr, wi) < SumNorm(x, y)) {
    x = wr;
    y = wi;
    m = 0;
  }
  return true;
}

// One exact step z <- 2 Z z + z^2 + d = (2Z + z) z + d, from the old parts.
template <typename T>
[[gnu::always_inline]] inline void PerturbStep(T& x, T& y, T zr, T zi, T a, T b) {
  const T tr = (zr + zr) + x;
  const T ti = (zi + zi) + y;
  const T nx = (tr * x - ti * y) + a;
  const T ny = (tr * y + ti * x) + b;
  x = nx;
  y = ny;
}

// One pass of Step over a row: every active pixel whose count is at most curIter is
// found escaped or moves on by one exact step.
template <typename T>
inline void StepRow(const DeepRow<T>& row, const RefView<T>& ref, int curIter, T radiusSq) {
  for (int p = 0; p < row.width; ++p) {
    if (!row.active[p] || row.pixIter[p] > curIter) continue;
    T x = row.zRe[p], y = row.zIm[p];
    int m = row.refIndex[p];
    if (!TestAndRebase(x, y, m, ref, radiusSq)) {
      row.active[p] = 0;
      continue;
    }
    PerturbStep(x, y, ref.re[m], ref.im[m], row.dRe[p], row.dIm);
    row.zRe[p] = x;
    row.zIm[p] = y;
    row.refIndex[p] = m + 1;
    row.pixIter[p] += 1;
  }
}

// One move of a pixel towards `target`: the escape and rebase test, then the longest valid
// BLA node or one exact step. Returns false when the pixel escaped.
template <typename T>
[[gnu::always_inline]] inline bool Advance(T& x, T& y, int& m, int& k, T a, T b,
                                           const RefView<T>& ref, const BlaTable<T>* bla,
                                           int target, T radiusSq) {
  if (!TestAndRebase(x, y, m, ref, radiusSq)) return false;
  if (bla && m >= 1) {
    int length = 0;
    // The sum norm bounds the modulus from above, so the radius test stays on the safe side.
    const BlaNode<T>* node = bla->Lookup(m, SumNorm(x, y), target - k, length);
    if (node) {
      const T nx = (node->ar * x - node->ai * y) + (node->br * a - node->bi * b);
      const T ny = (node->ar * y + node->ai * x) + (node->br * b + node->bi * a);
      x = nx;
      y = ny;
      m += length;
      k += length;
      return true;
    }
  }
  PerturbStep(x, y, ref.re[m], ref.im[m], a, b);
  ++m;
  ++k;
  return true;
}

// Brings one pixel from count k to `target` or to its escape; with a table, skips by the
// longest valid node between the tests. Returns false when the pixel escaped.
template <typename T>
inline bool JumpPixel(T& x, T& y, int& m, int& k, T a, T b, const RefView<T>& ref,
                      const BlaTable<T>* bla, int target, T radiusSq) {
  // Locals rather than the references, so that the iterate stays in registers instead of
  // going through memory (a slow 80-bit store and load for long double) at every step.
  T lx = x, ly = y;
  int lm = m, lk = k;
  bool alive = true;
  while (lk < target)
    if (!Advance(lx, ly, lm, lk, a, b, ref, bla, target, radiusSq)) {
      alive = false;
      break;
    }
  x = lx;
  y = ly;
  m = lm;
  k = lk;
  return alive;
}

// Jump's work on one row: every active pixel to count n or its escape.
template <typename T>
inline void JumpRow(const DeepRow<T>& row, const RefView<T>& ref, const BlaTable<T>* bla, int n,
                    T radiusSq) {
  for (int p = 0; p < row.width; ++p) {
    if (!row.active[p] || row.pixIter[p] >= n) continue;
    T x = row.zRe[p], y = row.zIm[p];
    int m = row.refIndex[p];
    int k = row.pixIter[p];
    if (!JumpPixel(x, y, m, k, row.dRe[p], row.dIm, ref, bla, n, radiusSq)) row.active[p] = 0;
    row.zRe[p] = x;
    row.zIm[p] = y;
    row.refIndex[p] = m;
    row.pixIter[p] = k;
  }
}

// The count at which one sample escapes when that is below best, else best; works on
// copies, so the pixel is unchanged.
template <typename T>
inline int LookAhead(T x, T y, int m, int k, T a, T b, const RefView<T>& ref,
                     const BlaTable<T>* bla, int best, T radiusSq) {
  if (k >= best) return best;
  if (!JumpPixel(x, y, m, k, a, b, ref, bla, best, radiusSq)) return k;
  // At best without an escape before it: the test at best itself does not count.
  return best;
}

}  // namespace deep
