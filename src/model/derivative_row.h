// The row kernels of the colourings: Step and Jump carrying dz/dc beside z, and the colour
// data of each pixel once its iterate lies outside the radius. z, the counts and the escape
// flags come out bit for bit as on the paths without dz. No OpenMP, no SDL.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

#include "colour/escape.h"
#include "model/block_row.h"
#include "model/cycle.h"
#include "model/kernels.h"

namespace kernels {

// A row's colour arrays beside its RowState: dz/dc (null unless carried) and the escape data.
template <typename T>
struct ColourRow {
  T* dzRe;
  T* dzIm;
  float* nuFrac;
  float* log2Distance;
  bool withDerivative;
};

// The colour data of pixel x, whose iterate lies outside the radius; the lowest count of a
// pixel given its data goes to `lowest`.
template <typename T>
inline void FinishPixel(const RowState<T>& row, const ColourRow<T>& c, int x, int& lowest) {
  const T zero = 0;
  const colour::EscapeData d = colour::FinishEscape(
      row.zRe[x], row.zIm[x], c.withDerivative ? c.dzRe[x] : zero,
      c.withDerivative ? c.dzIm[x] : zero, row.colRe[x], row.ci, c.withDerivative);
  c.nuFrac[x] = d.nuFrac;
  c.log2Distance[x] = d.log2Distance;
  lowest = std::min(lowest, row.pixIter[x]);
}

// Gives its colour data to every pixel of the row that lacks them and has escaped or lies
// outside the radius (a Jump leaves pixels at its target count untested).
template <typename T>
inline void FinishRow(const RowState<T>& row, const ColourRow<T>& c, T radiusSq, int& lowest) {
  for (int x = 0; x < row.width; ++x)
    if (std::isnan(c.nuFrac[x]) && (!row.active[x] || Escaped(row.zRe[x], row.zIm[x], radiusSq)))
      FinishPixel(row, c, x, lowest);
}

// StepRow with dz/dc (when carried) stepped from the old z, and the colour data of a pixel
// taken at once when its new iterate lies outside the radius: painting, which may find the
// escape before the next Step does, then finds them there.
template <typename T>
inline void StepRowColour(const RowState<T>& row, const ColourRow<T>& c, int curIter, T radiusSq,
                          int& lowest) {
  for (int x = 0; x < row.width; ++x) {
    if (!row.active[x] || row.pixIter[x] > curIter) continue;
    T zr = row.zRe[x];
    T zi = row.zIm[x];
    const T zr2 = zr * zr;
    const T zi2 = zi * zi;
    if (zr2 + zi2 > radiusSq) {
      row.active[x] = 0;
      if (std::isnan(c.nuFrac[x])) FinishPixel(row, c, x, lowest);
      continue;
    }
    if (c.withDerivative) colour::DerivativeStep(zr, zi, c.dzRe[x], c.dzIm[x], T(1));
    row.zIm[x] = zi * (zr + zr) + row.ci;
    row.zRe[x] = (zr2 - zi2) + row.colRe[x];
    row.pixIter[x] += 1;
    if (Escaped(row.zRe[x], row.zIm[x], radiusSq)) FinishPixel(row, c, x, lowest);
  }
}

// One orbit with dz/dc: z, dz, the count, and c.
template <typename T>
struct DerivativeOrbit {
  T zr, zi, dr, di;
  int k;
  T cr, ci;

  // One step with the escape test; false, with nothing changed, when z lies outside.
  bool TestedStep(T radiusSq) {
    const T zr2 = zr * zr;
    const T zi2 = zi * zi;
    if (zr2 + zi2 > radiusSq) return false;
    colour::DerivativeStep(zr, zi, dr, di, T(1));
    zi = zi * (zr + zr) + ci;
    zr = (zr2 - zi2) + cr;
    ++k;
    return true;
  }
  // Tested steps up to count n; false when the orbit escaped first.
  bool TestedTo(int n, T radiusSq) {
    while (k < n)
      if (!TestedStep(radiusSq)) return false;
    return true;
  }
};

// FinishCycle with dz/dc: tested steps until z comes back to itself after its least period
// q, then whole periods skipped and the last (n - k) mod q steps. dz is left behind by the
// skip: a periodic orbit never escapes, so its dz is never painted. Returns false when the
// orbit escaped, which an exact repeat rules out.
template <typename T>
inline bool FinishCycleDz(DerivativeOrbit<T>& o, int n, int p, T radiusSq) {
  const T re = o.zr, im = o.zi;
  const int from = o.k;
  while (o.k < n && o.k - from < p) {
    if (!o.TestedStep(radiusSq)) return false;
    if (SameValueBits(o.zr, re) && SameValueBits(o.zi, im)) {
      const int q = o.k - from;
      o.k += (n - o.k) / q * q;
      break;
    }
  }
  return o.TestedTo(n, radiusSq);
}

// Brings one orbit with dz/dc to count n or its escape, with the long double kernels'
// shortcuts in one chain: tested steps to kWarmupSteps, test-free blocks of 16 (z and dz
// undone together when a block overshoots, only for c well inside |c| = 2), tested steps
// for the rest; every 16 steps a checkpoint of the exact cycle shortcut. `recent` serves
// the row, one orbit after the other. Returns false when the orbit escaped.
inline constexpr int kWarmupSteps = 32;
template <typename T>
inline bool JumpOrbitDz(DerivativeOrbit<T>& o, int n, T radiusSq, RecentCheckpoints<T>& recent) {
  if (!o.TestedTo(std::min(n, kWarmupSteps), radiusSq)) return false;
  recent.Start();
  CycleWatch<T> watch;
  // A checkpoint at the current z; the period found, or 0.
  auto checkpoint = [&] {
    const bool first = !recent.Started();
    const int p = 16 * recent.Check(o.zr, o.zi);
    if (first) {
      watch.Start(o.zr, o.zi, o.k);
      return 0;
    }
    return p != 0 ? p : watch.Check(o.zr, o.zi, o.k);
  };
  const T keepBelow = radiusSq - lanes::kBlockMargin<T>;
  if (o.cr * o.cr + o.ci * o.ci <= keepBelow) {
    while (BlockFits(o.k, n)) {
      const DerivativeOrbit<T> start = o;
      for (int j = 0; j < 16; ++j) {
        colour::DerivativeStep(o.zr, o.zi, o.dr, o.di, T(1));
        Iterate(o.zr, o.zi, o.cr, o.ci);
      }
      if (!(o.zr * o.zr + o.zi * o.zi <= keepBelow)) {
        o = start;
        break;
      }
      o.k += 16;
      if (const int p = checkpoint()) return FinishCycleDz(o, n, p, radiusSq);
    }
  }
  while (o.k < n) {
    const int stop = n - o.k < 16 ? n : o.k + 16;
    if (!o.TestedTo(stop, radiusSq)) return false;
    if (o.k == n) break;
    if (const int p = checkpoint()) return FinishCycleDz(o, n, p, radiusSq);
  }
  return true;
}

// Jump's work on one row with dz/dc: every active pixel to count n or its escape, then the
// colour data of those that need them.
template <typename T>
inline void JumpRowDz(const RowState<T>& row, const ColourRow<T>& c, int n, T radiusSq,
                      int& lowest) {
  RecentCheckpoints<T> recent;
  for (int x = 0; x < row.width; ++x) {
    if (!row.active[x] || row.pixIter[x] >= n) continue;
    DerivativeOrbit<T> o{row.zRe[x],     row.zIm[x],   c.dzRe[x], c.dzIm[x],
                         row.pixIter[x], row.colRe[x], row.ci};
    if (!JumpOrbitDz(o, n, radiusSq, recent)) row.active[x] = 0;
    row.zRe[x] = o.zr;
    row.zIm[x] = o.zi;
    c.dzRe[x] = o.dr;
    c.dzIm[x] = o.di;
    row.pixIter[x] = o.k;
  }
  FinishRow(row, c, radiusSq, lowest);
}

// dz/dc of every pixel of the row at its own count, from z = dz = 0: the pixel's orbit run
// again, which meets the same bits as before, so z, the count and the flags are only read.
// Its colour data are taken afresh.
template <typename T>
inline void DerivativesOfRow(const RowState<T>& row, const ColourRow<T>& c, T radiusSq,
                             int& lowest) {
  RecentCheckpoints<T> recent;
  for (int x = 0; x < row.width; ++x) {
    DerivativeOrbit<T> o{T(0), T(0), T(0), T(0), 0, row.colRe[x], row.ci};
    JumpOrbitDz(o, row.pixIter[x], radiusSq, recent);
    c.dzRe[x] = o.dr;
    c.dzIm[x] = o.di;
    c.nuFrac[x] = NAN;
  }
  FinishRow(row, c, radiusSq, lowest);
}

}  // namespace kernels
