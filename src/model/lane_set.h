// The lanes of one pack and where they take their orbits from: a row of pixels, or a batch
// of border samples. Every lane kernel loads and stores through it, and the tested ones
// step through it too. No OpenMP, no SDL.
#pragma once

#include "model/cycle.h"
#include "model/kernels.h"
#include "model/packs.h"

namespace lanes {

// Members called from the vector kernels are forced inline: they handle packs, which must
// not cross a call into code built for another instruction set.

// Tested single steps between two cycle checks.
constexpr int kChunk = 16;

// One border sample of the visible-iteration query.
template <typename T>
struct Sample {
  T zr, zi, cr, ci;
  int k;
};

// A row of pixels as a source of orbits: finished pixels go back to it.
template <typename T>
struct RowSource {
  const kernels::RowState<T>& row;

  [[gnu::always_inline]] int Count() const { return row.width; }
  [[gnu::always_inline]] Sample<T> At(int c) const {
    return {row.zRe[c], row.zIm[c], row.colRe[c], row.ci, row.pixIter[c]};
  }
  [[gnu::always_inline]] void Put(int c, T zr, T zi, int k, bool escaped) const {
    row.zRe[c] = zr;
    row.zIm[c] = zi;
    row.pixIter[c] = k;
    if (escaped) row.active[c] = 0;
  }
};

// Border samples as a source of orbits: the look-ahead keeps only the lowest escape count,
// so nothing goes back to them.
template <typename T>
struct SampleSource {
  const Sample<T>* samples;
  int count;

  [[gnu::always_inline]] int Count() const { return count; }
  [[gnu::always_inline]] Sample<T> At(int i) const { return samples[i]; }
  [[gnu::always_inline]] void Put(int, T, T, int, bool) const {}
};

// The orbit state of the lanes of one pack, taken in order from one source.
template <typename P, typename T, int L>
struct LaneSet {
  P zr{}, zi{}, cr{}, ci{};
  int item[L]{};  // the lane's orbit in the source; -1 for an idle lane
  int k[L]{};
  int sinceCheck[L]{};  // tested steps since the lane's last cycle check
  kernels::CycleWatch<T> watch[L];
  int next = 0;  // next item of the source to look at
  int live = 0;

  [[gnu::always_inline]] bool Idle(int l) const { return item[l] < 0; }

  // Loads the next item of the source that `wanted` accepts into lane l, or idles it.
  template <typename Source, typename Wanted>
  [[gnu::always_inline]] void Load(const Source& source, int l, Wanted&& wanted) {
    const int count = source.Count();
    while (next < count && !wanted(next)) ++next;
    if (next == count) {
      item[l] = -1;
      zr[l] = zi[l] = cr[l] = ci[l] = T(0);  // a fixed point: an idle lane never escapes
      return;
    }
    const int i = next++;
    const Sample<T> s = source.At(i);
    item[l] = i;
    zr[l] = s.zr;
    zi[l] = s.zi;
    cr[l] = s.cr;
    ci[l] = s.ci;
    k[l] = s.k;
    sinceCheck[l] = 0;
    watch[l].Start(s.zr, s.zi, s.k);
    ++live;
  }

  // Lane l's orbit is finished at z = (a, b) and its count k[l]: back to the source.
  template <typename Source>
  [[gnu::always_inline]] void Store(const Source& source, int l, T a, T b, bool escaped) {
    source.Put(item[l], a, b, k[l], escaped);
    --live;
  }

  // Steps every lane in lockstep with the escape test, at most kChunk steps and none that
  // would take a live lane past count `bound`; stops before the step at which any lane
  // fails the test. Returns the steps taken; the lanes' counts are the caller's. Local
  // copies stay in registers through the loop.
  [[gnu::always_inline]] int StepTested(int bound, T radiusSq) {
    int steps = kChunk;
    for (int l = 0; l < L; ++l)
      if (!Idle(l) && bound - k[l] < steps) steps = bound - k[l];
    P wr = zr, wi = zi;
    const P vr = cr, vi = ci;
    int j = 0;
    for (; j < steps; ++j) {
      const P wr2 = wr * wr;
      const P wi2 = wi * wi;
      if (AnyAbove(wr2 + wi2, radiusSq)) break;
      wi = wi * (wr + wr) + vi;
      wr = (wr2 - wi2) + vr;
    }
    zr = wr;
    zi = wi;
    return j;
  }
};

}  // namespace lanes
