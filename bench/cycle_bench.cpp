// Exact cycle detection on the long double model: the iterations Jump applies, band by
// band, beside the floor (every orbit iterated to its first exact repeat), and Jump's
// time beside the plain static-band loop in the same run. Needs the model's kernels only.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "model/fast_kernels.h"
#include "model/kernels.h"
#include "model/mandel_model.h"
#include "model/row_partition.h"

namespace {

using T = long double;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::unique_ptr<MandelModel<T>> DefaultView() {
  return std::make_unique<MandelModel<T>>(kWidth, kHeight, -0.5L, 0.0L, 2.5L * kWidth / kHeight,
                                          2.5L);
}

kernels::RowState<T> RowOf(MandelModel<T>& m, int y) {
  const int i = y * m.width;
  return {m.zRe.get() + i, m.zIm.get() + i, m.active.get() + i, m.pixIter.get() + i, m.colRe.get(),
          m.rowIm[y],      m.width};
}

// The value bits of one iterate: 10 bytes for each part.
struct IterateBits {
  unsigned char bytes[20];
  bool operator==(const IterateBits& o) const { return std::memcmp(bytes, o.bytes, 20) == 0; }
};

IterateBits BitsOf(T zr, T zi) {
  IterateBits b;
  std::memcpy(b.bytes, &zr, 10);
  std::memcpy(b.bytes + 10, &zi, 10);
  return b;
}

std::uint64_t HashOf(const IterateBits& b) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : b.bytes) h = (h ^ c) * 0x100000001b3ULL;
  return h ^ (h >> 29);
}

// A hash set of one orbit's iterates: open addressing, emptied by a new generation.
class OrbitSet {
 public:
  explicit OrbitSet(int most) {
    int size = 1;
    while (size < 4 * most) size *= 2;
    slots_.resize(static_cast<std::size_t>(size));
    held_.reserve(static_cast<std::size_t>(most));
  }
  void Clear() {
    ++generation_;
    held_.clear();
  }
  // Adds b; false if it was held already.
  bool Insert(const IterateBits& b) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = HashOf(b) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.generation != generation_) {
        s = {generation_, static_cast<int>(held_.size())};
        held_.push_back(b);
        return true;
      }
      if (held_[static_cast<std::size_t>(s.index)] == b) return false;
    }
  }

 private:
  struct Slot {
    unsigned generation = 0;
    int index = 0;
  };
  std::vector<Slot> slots_;
  std::vector<IterateBits> held_;
  unsigned generation_ = 0;
};

// The least work of any exact method for one pixel from z = 0: single steps until the
// iterate repeats an earlier one bit for bit, the pixel escapes, or the count reaches n.
long long FloorOfPixel(T cr, T ci, int n, OrbitSet& seen) {
  seen.Clear();
  T zr = 0, zi = 0;
  int k = 0;
  while (seen.Insert(BitsOf(zr, zi)) && k < n) {
    const T zr2 = zr * zr, zi2 = zi * zi;
    if (zr2 + zi2 > T(4)) break;
    zi = zi * (zr + zr) + ci;
    zr = (zr2 - zi2) + cr;
    ++k;
  }
  return k;
}

std::vector<long long> FloorByRow(const MandelModel<T>& m, int n) {
  std::vector<long long> rows(static_cast<std::size_t>(m.height));
  ForEachRow(m.height, [&](int y) {
    OrbitSet seen(n + 2);
    long long sum = 0;
    for (int x = 0; x < m.width; ++x) sum += FloorOfPixel(m.colRe[x], m.rowIm[y], n, seen);
    rows[static_cast<std::size_t>(y)] = sum;
  });
  return rows;
}

// Per-row figures summed over the bands of the default team.
std::vector<long long> ByBand(const std::vector<long long>& rows) {
  const int threads = omp_get_max_threads();
  std::vector<long long> bands(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    const RowBand band = BandOf(kHeight, threads, t);
    for (int y = band.begin; y < band.end; ++y)
      bands[static_cast<std::size_t>(t)] += rows[static_cast<std::size_t>(y)];
  }
  return bands;
}

long long Sum(const std::vector<long long>& v) {
  long long s = 0;
  for (long long x : v) s += x;
  return s;
}

// Jump(n) as the model runs it, with the iterations each row applies counted.
std::vector<long long> CountedJump(MandelModel<T>& m, int n) {
  const int b = std::min(n, m.GetVisIter(10000));
  std::vector<long long> rows(static_cast<std::size_t>(m.height));
  ForEachRow(m.height, [&](int y) {
    rows[static_cast<std::size_t>(y)] = kernels::CountedJumpRow(RowOf(m, y), n, b, m.radiusSq);
  });
  return rows;
}

// The plain static-band loop: the bound from the query, blocks below it, then the escape
// test before every step; no cycle shortcut.
template <typename Counter>
void PlainJump(MandelModel<T>& m, int n, std::vector<long long>* rows) {
  const int b = std::min(n, m.GetVisIter(10000));
  ForEachRow(m.height, [&](int y) {
    Counter tally;
    kernels::JumpRow(RowOf(m, y), n, b, m.radiusSq, tally);
    if constexpr (!std::is_same_v<Counter, kernels::NoTally>)
      (*rows)[static_cast<std::size_t>(y)] = tally.applied;
  });
  m.curIter = n;
}

void SetThreads(benchmark::State& state) {
  omp_set_num_threads(state.range(1) == 0 ? omp_get_num_procs() : 1);
  state.counters["threads"] = omp_get_max_threads();
}

// Iterations applied beside the floor, in total and in the band with the most applied
// work (the one every Jump waits for). Argument: n.
void BM_AppliedIterations(benchmark::State& state) {
  SetThreads(state);
  const int n = static_cast<int>(state.range(0));
  const auto floorRows = FloorByRow(*DefaultView(), n);
  std::vector<long long> applied, plain(kHeight);
  for (auto _ : state) {
    auto m = DefaultView();
    applied = CountedJump(*m, n);
  }
  auto p = DefaultView();
  PlainJump<kernels::Tally>(*p, n, &plain);
  const auto floorBands = ByBand(floorRows), appliedBands = ByBand(applied);
  const std::size_t busiest = static_cast<std::size_t>(
      std::max_element(appliedBands.begin(), appliedBands.end()) - appliedBands.begin());
  state.counters["floor"] = static_cast<double>(Sum(floorRows));
  state.counters["applied"] = static_cast<double>(Sum(applied));
  state.counters["plain"] = static_cast<double>(Sum(plain));
  state.counters["busiest_band"] = static_cast<double>(busiest);
  state.counters["busiest_applied"] = static_cast<double>(appliedBands[busiest]);
  state.counters["busiest_floor"] = static_cast<double>(floorBands[busiest]);
  state.counters["busiest_ratio"] =
      static_cast<double>(appliedBands[busiest]) / static_cast<double>(floorBands[busiest]);
  state.counters["max_band_floor"] =
      static_cast<double>(*std::max_element(floorBands.begin(), floorBands.end()));
  const auto plainBands = ByBand(plain);
  state.counters["max_band_plain"] =
      static_cast<double>(*std::max_element(plainBands.begin(), plainBands.end()));
}

// Jump(n) from a fresh view and the plain loop on another, alternately in every round,
// so that both see the same load; the time reported is Jump's, and `speedup` is the
// plain loop's total over Jump's. Arguments: n, 1 for one thread (0: all).
void BM_JumpBesidePlain(benchmark::State& state) {
  SetThreads(state);
  const int n = static_cast<int>(state.range(0));
  double fast = 0, plain = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto a = DefaultView();
    auto b = DefaultView();
    const auto t0 = Clock::now();
    a->Jump(n);
    const auto t1 = Clock::now();
    PlainJump<kernels::NoTally>(*b, n, nullptr);
    const auto t2 = Clock::now();
    const double f = std::chrono::duration<double>(t1 - t0).count();
    fast += f;
    plain += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(f);
  }
  state.counters["plain_ms"] = 1e3 * plain / static_cast<double>(state.iterations());
  state.counters["speedup"] = plain / fast;
}

// The band that holds up an all-thread Jump, run alone on the calling thread: the
// busiest band of Jump's kernels beside the busiest band of the plain loop (chosen by
// applied iterations). Their ratio is what the all-thread ratio comes to when every
// thread has a core to itself; on a loaded machine it is far steadier than the
// all-thread figure. Argument: n.
void BM_BusiestBandAlone(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = omp_get_num_procs();
  omp_set_num_threads(threads);
  std::vector<long long> plainRows(kHeight);
  auto m = DefaultView();
  const auto fastRows = CountedJump(*m, n);
  m = DefaultView();
  PlainJump<kernels::Tally>(*m, n, &plainRows);
  auto busiest = [&](const std::vector<long long>& rows) {
    const auto bands = ByBand(rows);
    return static_cast<int>(std::max_element(bands.begin(), bands.end()) - bands.begin());
  };
  const int fastIndex = busiest(fastRows), plainIndex = busiest(plainRows);
  const RowBand fastBand = BandOf(kHeight, threads, fastIndex);
  const RowBand plainBand = BandOf(kHeight, threads, plainIndex);
  using Clock = std::chrono::steady_clock;
  double fast = 0, plain = 0;
  for (auto _ : state) {
    auto a = DefaultView();
    auto c = DefaultView();
    const int b = std::min(n, a->GetVisIter(10000));
    const auto t0 = Clock::now();
    for (int y = fastBand.begin; y < fastBand.end; ++y)
      kernels::FastJumpRow(RowOf(*a, y), n, b, a->radiusSq);
    const auto t1 = Clock::now();
    for (int y = plainBand.begin; y < plainBand.end; ++y)
      kernels::JumpRow(RowOf(*c, y), n, b, c->radiusSq);
    const auto t2 = Clock::now();
    const double f = std::chrono::duration<double>(t1 - t0).count();
    fast += f;
    plain += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(f);
  }
  state.counters["fast_band"] = fastIndex;
  state.counters["plain_band"] = plainIndex;
  state.counters["plain_ms"] = 1e3 * plain / static_cast<double>(state.iterations());
  state.counters["speedup"] = plain / fast;
}

// A fixed number of rounds: the plain loop takes up to a second per round.
void JumpArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "one_thread"});
  for (int n : {512, 10000}) b->Args({n, 0});
  b->Args({512, 1});
  b->Unit(benchmark::kMillisecond)->Iterations(8);
}

}  // namespace

BENCHMARK(BM_AppliedIterations)
    ->ArgNames({"n", "one_thread"})
    ->Args({512, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_JumpBesidePlain)->Apply(JumpArgs)->UseManualTime();
BENCHMARK(BM_BusiestBandAlone)
    ->ArgName("n")
    ->Arg(512)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

BENCHMARK_MAIN();
