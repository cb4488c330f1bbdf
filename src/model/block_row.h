// Jump's test-free blocks on a row of pixels, several pixels in lockstep: sixteen steps
// without comparisons or stores, undone when they overshoot, and each block end a
// checkpoint of the exact cycle shortcut. No OpenMP, no SDL.
#pragma once

#include "model/cycle.h"
#include "model/finish_cycle.h"
#include "model/kernels.h"
#include "model/lane_set.h"

namespace lanes {

// Everything here runs inside the vector kernels and is forced inline: packs must not
// cross a call into code built for another instruction set.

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

// The pack's iterates at its last kHeldCheckpoints block ends, one slot per block, and per
// lane where each was last seen: a period whose least multiple of 16 is below 16 times
// that many is found as soon as the orbit has been on its cycle that long.
template <typename P, int L>
struct BlockEnds {
  static constexpr int kHeld = kernels::kHeldCheckpoints;
  P re[kHeld], im[kHeld];
  kernels::CheckpointIndex index[L];
  int first[L];   // number of the first block end of the lane's orbit
  int count = 0;  // block ends so far

  [[gnu::always_inline]] BlockEnds() {
    for (auto& i : index) i.Clear(-kHeld);
  }
  // Lane l takes a new orbit: block ends held before now are not its own.
  [[gnu::always_inline]] void Begin(int l) { first[l] = count; }
  // Holds the pack's z as the newest block end; returns its number.
  [[gnu::always_inline]] int Hold(const P& zr, const P& zi) {
    const int now = count++;
    re[now & (kHeld - 1)] = zr;
    im[now & (kHeld - 1)] = zi;
    return now;
  }
  // The distance, in block ends, at which lane l's z = (a, b) at block end `now` repeats
  // one of the lane's own held ends, else 0.
  template <typename T>
  [[gnu::always_inline]] int Repeat(int l, T a, T b, int now) {
    const int latest = index[l].Swap(a, now);
    if (latest < first[l] || now - latest >= kHeld) return 0;
    const int i = latest & (kHeld - 1);
    return kernels::SameValueBits(re[i][l], a) && kernels::SameValueBits(im[i][l], b) ? now - latest
                                                                                      : 0;
  }
};

// Sixteen test-free steps of every lane. The pack's z before them goes to startRe and
// startIm, and after them to the lanes and, as the newest block end, to `ends`; returns
// its number. Local copies stay in registers through the block, and every copy is
// stored from them: reading a pack back right after the x87 unit wrote it stalls.
template <typename P, typename T, int L>
[[gnu::always_inline]] inline int RunBlock(LaneSet<P, T, L>& s, BlockEnds<P, L>& ends, P& startRe,
                                           P& startIm) {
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
  return ends.Hold(zr, zi);
}

// What a lane does after a block.
enum class AfterBlock {
  kNextBlock,  // kept, and the next block fits below the bound
  kUndo,       // ended outside the radius less the margin, or in NaN: back to its start
  kCycle,      // kept, and z repeats an earlier iterate: the period says how far back
  kBound,      // kept, and the next block would pass the bound
};

struct BlockVerdict {
  AfterBlock next;
  int period;  // for kCycle
};

// The verdict on lane l, whose block ended at z = (a, b) as block end `now`. A kept block counts
// its 16 steps; z is then looked up among the lane's held block ends, and compared with its Brent
// watch for longer periods.
template <typename P, typename T, int L>
[[gnu::always_inline]] inline BlockVerdict JudgeBlock(LaneSet<P, T, L>& s, BlockEnds<P, L>& ends,
                                                      int l, T a, T b, int now, T keepBelow,
                                                      int bound) {
  if (!(a * a + b * b <= keepBelow)) return {AfterBlock::kUndo, 0};
  s.k[l] += 16;
  int p = 16 * ends.Repeat(l, a, b, now);
  if (p == 0) p = s.watch[l].Check(a, b, s.k[l]);
  if (p != 0) return {AfterBlock::kCycle, p};
  return {kernels::BlockFits(s.k[l], bound) ? AfterBlock::kNextBlock : AfterBlock::kBound, 0};
}

// Jump's test-free blocks for one row: every active pixel with k + 16 < b, and c well
// inside |c| = 2, runs blocks of 16 until a block overshoots (it is undone, and the pixel
// continues with single steps later), the next block would pass b, or its cycle is found
// and it is brought to count n.
template <typename P, typename T, int L, typename Counter = kernels::NoTally>
[[gnu::always_inline]] inline void BlockRow(const kernels::RowState<T>& row, int n, int b,
                                            T radiusSq, Counter&& tally = Counter{}) {
  const T keepBelow = radiusSq - kBlockMargin<T>;
  const T ci2 = row.ci * row.ci;
  const RowSource<T> source{row};
  LaneSet<P, T, L> s;
  BlockEnds<P, L> ends;
  auto wanted = [&](int c) {
    return row.active[c] && kernels::BlockFits(row.pixIter[c], b) &&
           row.colRe[c] * row.colRe[c] + ci2 <= keepBelow;
  };
  auto load = [&](int l) {
    s.Load(source, l, wanted);
    ends.Begin(l);
  };
  for (int l = 0; l < L; ++l) load(l);
  while (s.live > 0) {
    P startRe, startIm;
    const int now = RunBlock(s, ends, startRe, startIm);
    tally.Add(16LL * s.live);
    for (int l = 0; l < L; ++l) {
      if (s.Idle(l)) continue;
      T a = s.zr[l], c = s.zi[l];
      const BlockVerdict verdict = JudgeBlock(s, ends, l, a, c, now, keepBelow, b);
      bool escaped = false;
      switch (verdict.next) {
        case AfterBlock::kNextBlock:
          continue;
        case AfterBlock::kUndo:
          a = startRe[l];
          c = startIm[l];
          break;
        case AfterBlock::kCycle:
          escaped = !FinishCycle(a, c, s.k[l], s.cr[l], row.ci, n, verdict.period, radiusSq, tally);
          break;
        case AfterBlock::kBound:
          break;
      }
      s.Store(source, l, a, c, escaped);
      load(l);
    }
  }
}

}  // namespace lanes
