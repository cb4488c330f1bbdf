// The look-ahead of the visible-iteration query on a batch of border samples, several in
// lockstep on a pack: the lowest escape count below a bound. No OpenMP, no SDL.
#pragma once

#include "model/kernels.h"
#include "model/lane_set.h"

namespace lanes {

// Looks ahead every sample to its escape below best, several at a time; returns the
// lowest escape count found, or best. Each find lowers the bound of the others; the
// result is the minimum whatever the order. A sample whose orbit repeats exactly
// (every step of it tested) never escapes and is dropped at once. Forced inline: it
// runs packs inside the vector kernels.
template <typename P, typename T, int L>
[[gnu::always_inline]] inline int LookAheadSamples(const Sample<T>* samples, int count, int best,
                                                   T radiusSq) {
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
