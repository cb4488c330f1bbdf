// The row partition: contiguous bands of ceil(height / threads) rows, one per thread,
// in thread order; and items handed out one at a time. The only place in the model that
// opens an OpenMP region.
#pragma once

#include <omp.h>

#include <algorithm>

struct RowBand {
  int begin;  // first row of the band
  int end;    // one past the last row; begin >= end means an empty band
};

// Band of thread `thread` out of `threads` for a picture of `height` rows.
inline RowBand BandOf(int height, int threads, int thread) {
  const int chunk = height / threads + (height % threads != 0 ? 1 : 0);
  const long begin = static_cast<long>(thread) * chunk;
  const long end = std::min<long>(height, begin + chunk);
  return {static_cast<int>(std::min<long>(begin, height)), static_cast<int>(end)};
}

// Calls rowFn(y) for every row, each band on its own thread of one parallel region with
// the runtime's default team size; returns when every thread has finished.
template <typename RowFn>
void ForEachRow(int height, RowFn&& rowFn) {
#pragma omp parallel
  {
    const RowBand band = BandOf(height, omp_get_num_threads(), omp_get_thread_num());
    for (int y = band.begin; y < band.end; ++y) rowFn(y);
  }
}

// Calls itemFn(i) for every i in [0, count), handed to the team's threads one at a time as
// each finishes its last: for items of very uneven cost (the rows of a deep view, its
// pixels in doubt), which bands would leave to a few threads. No item's result may depend
// on the thread that computes it.
template <typename ItemFn>
void ForEachItem(int count, ItemFn&& itemFn) {
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < count; ++i) itemFn(i);
}
