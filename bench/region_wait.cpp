// region_wait: how long the team takes to start and end a parallel region, through the row
// partition's own helper with one row per thread: R regions back to back, each thread
// doing a fixed amount of work (about W microseconds on an idle core, more for some
// threads so that bands end at different times). Prints the mean region time, when the
// last thread started (mean and 90th percentile) and how long after the last thread
// ended the main thread went on. The wait is whatever the environment gives the runtime
// (OMP_WAIT_POLICY, GOMP_SPINCOUNT). Depends on the row partition only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/row_partition.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// `turns` turns of a loop that the compiler keeps.
void Work(long turns) {
  volatile long sink = 0;
  for (long i = 0; i < turns; ++i) sink = sink + 1;
}

// Turns of Work that take about `seconds` here and now, on the calling thread.
long TurnsFor(double seconds) {
  long turns = 1 << 16;
  double took = 0;
  do {
    turns *= 2;
    const double start = Now();
    Work(turns);
    took = Now() - start;
  } while (took < 0.02);
  return static_cast<long>(static_cast<double>(turns) * seconds / took);
}

}  // namespace

int main(int argc, char* argv[]) {
  const int regions = argc > 1 ? std::atoi(argv[1]) : 1024;
  const double workUs = argc > 2 ? std::atof(argv[2]) : 150;
  if (regions < 1 || regions > 1000000 || !(workUs > 0 && workUs <= 100000)) {
    std::fprintf(stderr, "usage: region_wait [regions(1-1000000)] [work-us(0-100000]]\n");
    return 1;
  }
  const long turns = TurnsFor(workUs * 1e-6);
  const int threads = omp_get_max_threads();
  std::vector<double> starts(threads), ends(threads);
  std::vector<double> total, lastStart;
  double exitLag = 0;
  ForEachRow(threads, [](int) {});  // the team, created outside the timing
  for (int r = 0; r < regions; ++r) {
    const double begin = Now();
    ForEachRow(threads, [&](int t) {
      starts[t] = Now();
      // Up to half as much again, by thread and region.
      Work(turns + turns * ((t * 7 + r) % 5) / 8);
      ends[t] = Now();
    });
    const double back = Now();
    total.push_back(back - begin);
    lastStart.push_back(*std::max_element(starts.begin(), starts.end()) - begin);
    exitLag += back - *std::max_element(ends.begin(), ends.end());
  }
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
  };
  auto p90 = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
  };
  std::printf(
      "%d threads, %d regions of %.0f us: region %.0f us, last thread started after %.0f us "
      "(90%%: %.0f), main thread back %.0f us after the last band ended\n",
      threads, regions, workUs, mean(total) * 1e6, mean(lastStart) * 1e6, p90(lastStart) * 1e6,
      exitLag / regions * 1e6);
  return 0;
}
