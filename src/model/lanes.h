// Interleaved row kernels: several pixels' orbits advance in lockstep, one per lane of
// a pack (a SIMD vector for float and double, a few x87 chains for long double), so
// that independent iterations overlap. Every lane does exactly the scalar arithmetic,
// and the exact cycle shortcut ends interior orbits early. No OpenMP, no SDL.
#pragma once

#include "model/cycle.h"
#include "model/kernels.h"
#include "model/lane_set.h"
#include "model/packs.h"

#define MANDEL_INLINE [[gnu::always_inline]] inline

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

// How far inside the radius a block must end to be kept, and how far inside the circle
// |c| = 2 a point must lie to use blocks at all. For such a point an orbit that has
// left the radius moves outwards by at least 2 - |c| per iteration, far more than the
// rounding of sixteen iterations, so after an escape the iterate cannot come back
// inside within a block. (Only the tip c = -2 of the set touches that circle; its
// neighbours take tested steps.)
template <typename T>
inline constexpr T kBlockMargin = T(0x1p-8);
template <>
inline constexpr double kBlockMargin<double> = 0x1p-30;
template <>
inline constexpr long double kBlockMargin<long double> = 0x1p-40L;

// Jump's test-free blocks for one row: every active pixel with k + 16 < b runs blocks
// of 16; a block that ends outside the radius less the margin (or in NaN) is undone,
// and the pixel continues with single steps later. Each block end is a checkpoint,
// looked up among the pixel's last 31 block ends (so a period whose least multiple of
// 16 is below 512 is found as soon as the orbit has been on its cycle that long) and
// compared with the Brent watch for longer ones. The block itself stays free of
// comparisons and stores.
template <typename P, typename T, int L, typename Counter = kernels::NoTally>
MANDEL_INLINE void BlockRow(const kernels::RowState<T>& row, int n, int b, T radiusSq,
                            Counter&& tally = Counter{}) {
  constexpr int kHeld = kernels::kHeldCheckpoints;
  auto fits = [b](int k) { return kernels::BlockFits(k, b); };
  const T keepBelow = radiusSq - kBlockMargin<T>;
  const T ci2 = row.ci * row.ci;
  const RowSource<T> source{row};
  LaneSet<P, T, L> s;
  // The iterates at the last kHeld block ends, one slot per block, and per lane where
  // each was last seen.
  P endRe[kHeld], endIm[kHeld];
  kernels::CheckpointIndex index[L];
  int firstEnd[L];  // number of the first block end of the lane's pixel
  int blocks = 0;   // block ends so far
  for (auto& i : index) i.Clear(-kHeld);
  auto wanted = [&](int c) {
    return row.active[c] && fits(row.pixIter[c]) && row.colRe[c] * row.colRe[c] + ci2 <= keepBelow;
  };
  auto load = [&](int l) {
    s.Load(source, l, wanted);
    firstEnd[l] = blocks;
  };
  for (int l = 0; l < L; ++l) load(l);
  while (s.live > 0) {
    P startRe, startIm;
    const int now = blocks++;
    {
      // Local copies stay in registers through the block, and every copy is stored
      // from them: reading a pack back right after the x87 unit wrote it stalls.
      // Written out here rather than through the scalar kernels: a vector pack must not
      // cross a call into code built for another instruction set.
      P zr = s.zr, zi = s.zi;
      startRe = zr;
      startIm = zi;
      const P cr = s.cr, ci = s.ci;
      for (int j = 0; j < 16; ++j) {
        const P zr2 = zr * zr;
        const P zi2 = zi * zi;
        zi = zi * (zr + zr) + ci;
        zr = (zr2 - zi2) + cr;
      }
      s.zr = zr;
      s.zi = zi;
      endRe[now & (kHeld - 1)] = zr;
      endIm[now & (kHeld - 1)] = zi;
    }
    tally.Add(16LL * s.live);
    for (int l = 0; l < L; ++l) {
      if (s.Idle(l)) continue;
      T a = s.zr[l], c = s.zi[l];
      bool done = false, escaped = false;
      if (!(a * a + c * c <= keepBelow)) {
        a = startRe[l];
        c = startIm[l];
        done = true;
      } else {
        s.k[l] += 16;
        const int latest = index[l].Swap(a, now);
        int p = 0;
        if (latest >= firstEnd[l] && now - latest < kHeld) {
          const int i = latest & (kHeld - 1);
          if (kernels::SameValueBits(endRe[i][l], a) && kernels::SameValueBits(endIm[i][l], c))
            p = 16 * (now - latest);
        }
        if (p == 0) p = s.watch[l].Check(a, c, s.k[l]);
        if (p != 0) {
          escaped = !FinishCycle(a, c, s.k[l], s.cr[l], row.ci, n, p, radiusSq, tally);
          done = true;
        } else {
          done = !fits(s.k[l]);
        }
      }
      if (!done) continue;
      s.Store(source, l, a, c, escaped);
      load(l);
    }
  }
}

// Jump's single steps with the escape test for one row: every active pixel with k < n
// to count n or its escape, with the cycle shortcut checked every kChunk steps.
template <typename P, typename T, int L, typename Counter = kernels::NoTally>
MANDEL_INLINE void TestedRow(const kernels::RowState<T>& row, int n, T radiusSq,
                             Counter&& tally = Counter{}) {
  const RowSource<T> source{row};
  LaneSet<P, T, L> s;
  auto wanted = [&](int c) { return row.active[c] && row.pixIter[c] < n; };
  for (int l = 0; l < L; ++l) s.Load(source, l, wanted);
  while (s.live > 0) {
    const int j = s.StepTested(n, radiusSq);
    tally.Add(static_cast<long long>(j) * s.live);
    for (int l = 0; l < L; ++l) {
      if (s.Idle(l)) continue;
      s.k[l] += j;
      T a = s.zr[l], c = s.zi[l];
      // No test at count n itself: Jump stops there.
      bool escaped = s.k[l] < n && kernels::Escaped(a, c, radiusSq);
      bool done = escaped || s.k[l] >= n;
      // A lane is checked once it has run a whole chunk since its last check, however
      // often other lanes' escapes cut the chunks short.
      s.sinceCheck[l] += j;
      if (!done && s.sinceCheck[l] >= kChunk) {
        s.sinceCheck[l] = 0;
        if (const int p = s.watch[l].Check(a, c, s.k[l])) {
          escaped = !FinishCycle(a, c, s.k[l], s.cr[l], row.ci, n, p, radiusSq, tally);
          done = true;
        }
      }
      if (!done) continue;
      s.Store(source, l, a, c, escaped);
      s.Load(source, l, wanted);
    }
  }
}

// TestedRow for a single x87 chain: the same steps, one pixel after the other, with no
// lane bookkeeping between checkpoints. At every checkpoint z is compared with the last
// few checkpoints, and with the Brent watch for long periods. (Recording every step
// would spill the x87 stack in this loop.)
template <typename T, typename Counter = kernels::NoTally>
MANDEL_INLINE void TestedRowScalar(const kernels::RowState<T>& row, int n, T radiusSq,
                                   Counter&& tally = Counter{}) {
  kernels::RecentCheckpoints<T> recent;
  for (int x = 0; x < row.width; ++x) {
    if (!row.active[x] || row.pixIter[x] >= n) continue;
    T zr = row.zRe[x], zi = row.zIm[x];
    const T cr = row.colRe[x], ci = row.ci;
    int k = row.pixIter[x];
    // Started at the first checkpoint: most pixels outside the set never reach it.
    kernels::CycleWatch<T> watch;
    recent.Start();
    bool escaped = false;
    while (k < n) {
      const int from = k;
      const int stop = n - k < kChunk ? n : k + kChunk;
      for (; k < stop; ++k) {
        const T zr2 = zr * zr;
        const T zi2 = zi * zi;
        if (zr2 + zi2 > radiusSq) break;
        zi = zi * (zr + zr) + ci;
        zr = (zr2 - zi2) + cr;
      }
      tally.Add(k - from);
      if (k < stop) {
        escaped = true;
        break;
      }
      if (k == n) break;
      // Checkpoints lie kChunk steps apart.
      const bool first = !recent.Started();
      int p = kChunk * recent.Check(zr, zi);
      if (first) {
        watch.Start(zr, zi, k);
      } else if (p == 0) {
        p = watch.Check(zr, zi, k);
      }
      if (p != 0) {
        escaped = !FinishCycle(zr, zi, k, cr, ci, n, p, radiusSq, tally);
        break;
      }
    }
    row.zRe[x] = zr;
    row.zIm[x] = zi;
    row.pixIter[x] = k;
    if (escaped) row.active[x] = 0;
  }
}

// Looks ahead every sample to its escape below best, several at a time; returns the
// lowest escape count found, or best. Each find lowers the bound of the others; the
// result is the minimum whatever the order. A sample whose orbit repeats exactly
// (every step of it tested) never escapes and is dropped at once.
template <typename P, typename T, int L>
MANDEL_INLINE int LookAheadSamples(const Sample<T>* samples, int count, int best, T radiusSq) {
  const SampleSource<T> source{samples, count};
  LaneSet<P, T, L> s;
  auto wanted = [&](int i) { return samples[i].k < best; };
  for (int l = 0; l < L; ++l) s.Load(source, l, wanted);
  while (s.live > 0) {
    const int j = s.StepTested(best, radiusSq);
    for (int l = 0; l < L; ++l) {
      if (s.Idle(l)) continue;
      s.k[l] += j;
      const T a = s.zr[l], c = s.zi[l];
      bool done = s.k[l] >= best;
      if (!done && kernels::Escaped(a, c, radiusSq)) {
        best = s.k[l];
        done = true;
      }
      if (!done) done = s.watch[l].Check(a, c, s.k[l]) != 0;
      if (!done) continue;
      s.Store(source, l, a, c, false);
      s.Load(source, l, wanted);
    }
  }
  return best;
}

}  // namespace lanes

#undef MANDEL_INLINE
