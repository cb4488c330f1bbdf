// Jump's single steps with the escape test on a row of pixels: several pixels in lockstep
// on a pack, or one x87 chain at a time; the exact cycle shortcut checked every kChunk
// steps. No OpenMP, no SDL.
#pragma once

#include "model/cycle.h"
#include "model/finish_cycle.h"
#include "model/kernels.h"
#include "model/lane_set.h"

namespace lanes {

// Jump's single steps with the escape test for one row: every active pixel with k < n
// to count n or its escape. Forced inline: it runs packs inside the vector kernels.
template <typename P, typename T, int L, typename Counter = kernels::NoTally>
[[gnu::always_inline]] inline void TestedRow(const kernels::RowState<T>& row, int n, T radiusSq,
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
[[gnu::always_inline]] inline void TestedRowScalar(const kernels::RowState<T>& row, int n,
                                                   T radiusSq, Counter&& tally = Counter{}) {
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

}  // namespace lanes
