// Row kernels on their own, one thread: the lane count of each interleaved kernel is
// chosen from these figures (iterations applied per second of CPU time).
#include <benchmark/benchmark.h>

#include <vector>

#include "model/block_row.h"
#include "model/fast_kernels.h"
#include "model/kernels.h"
#include "model/packs.h"
#include "model/tested_row.h"
#include "reference.h"

namespace {

// The rows of the default 640 x 480 view through the middle of the set.
template <typename T>
struct Rows {
  static constexpr int kWidth = 640;
  // 2.5 * 640 / 480 is about 3.33, so a column step (3.33 / 640) equals a row step (2.5 / 480).
  std::vector<T> colRe = reference::Axis<T>(-0.5L, 2.5L * 640 / 480, kWidth);
  std::vector<T> rowIm = reference::Axis<T>(0.0L, 2.5L, 480);
  std::vector<T> zRe = std::vector<T>(kWidth), zIm = std::vector<T>(kWidth);
  std::vector<unsigned char> active = std::vector<unsigned char>(kWidth);
  std::vector<int> pixIter = std::vector<int>(kWidth);

  // Resets the one shared row to count 0 with every pixel active, and returns pointers into the
  // vectors. A second call wipes the state of the first, and the result is valid only while this
  // Rows lives and its vectors keep their size.
  kernels::RowState<T> Fresh(int y) {
    std::fill(zRe.begin(), zRe.end(), T(0));
    std::fill(zIm.begin(), zIm.end(), T(0));
    std::fill(active.begin(), active.end(), 1);
    std::fill(pixIter.begin(), pixIter.end(), 0);
    return {zRe.data(), zIm.data(), active.data(), pixIter.data(), colRe.data(), rowIm[y],
            kWidth};
  }
  // Fresh zeroes the counts, so after one kernel call the sum is what that call advanced.
  long long Done() const {
    long long sum = 0;
    for (int k : pixIter) sum += k;
    return sum;
  }
};

// Rows 160 to 320 hold most of the interior; argument: the jump target n.
template <typename T, typename Kernel>
void RunRows(benchmark::State& state, Kernel&& kernel) {
  Rows<T> rows;
  long long iterations = 0;
  const int n = static_cast<int>(state.range(0));
  // Each pass runs 20 rows (160, 168, ... 312). Resetting the row is timed along with the kernel
  // and weighs more at n = 100 than at 10000; only the summing is kept off the clock.
  for (auto _ : state)
    for (int y = 160; y < 320; y += 8) {
      kernel(rows.Fresh(y), n);
      state.PauseTiming();
      iterations += rows.Done();
      state.ResumeTiming();
    }
  // The sum covers all passes of the run, and kIsRate divides it by the run's time, so it must not
  // be divided by the pass count as well.
  state.counters["iters/s"] =
      benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
}

template <typename T>
void BM_PlainRow(benchmark::State& state) {
  RunRows<T>(state, [](const kernels::RowState<T>& row, int n) {
    kernels::JumpRow(row, n, 0, T(4));
  });
}

// The whole fast path as Jump runs it on the default view (bound 1: no blocks asked for).
template <typename T>
void BM_FastRow(benchmark::State& state) {
  RunRows<T>(state, [](const kernels::RowState<T>& row, int n) {
    kernels::FastJumpRow(row, n, 1, T(4));
  });
}

void BM_TestedScalar(benchmark::State& state) {
  using T = long double;
  RunRows<T>(state, [](const kernels::RowState<T>& row, int n) {
    lanes::TestedRowScalar<T>(row, n, T(4));
  });
}

template <int L>
void BM_TestedChains(benchmark::State& state) {
  using T = long double;
  RunRows<T>(state, [](const kernels::RowState<T>& row, int n) {
    lanes::TestedRow<lanes::Chains<T, L>, T, L>(row, n, T(4));
  });
}

// Test-free blocks: b = n, so every pixel runs blocks until it is 16 from the end.
template <int L>
void BM_BlockChains(benchmark::State& state) {
  using T = long double;
  // The row holds pointers, so the second call carries on from the state the blocks leave. With n
  // = 512 the blocks cover roughly the first 496 iterations and the single tested chain finishes
  // the rest.
  RunRows<T>(state, [](const kernels::RowState<T>& row, int n) {
    lanes::BlockRow<lanes::Chains<T, L>, T, L>(row, n, n, T(4));
    lanes::TestedRow<lanes::Chains<T, 1>, T, 1>(row, n, T(4));
  });
}

template <typename T, int L>
void BM_TestedVector(benchmark::State& state) {
  RunRows<T>(state, [](const kernels::RowState<T>& row, int n) {
    lanes::TestedRow<lanes::Vector<T, L>, T, L>(row, n, T(4));
  });
}

// The attribute allows AVX2 instructions in this function alone, whatever the build's target. It
// may be entered only after the CPU check in BM_TestedVectorAvx2.
template <typename T, int L>
[[gnu::target("avx2")]] void TestedAvx2(const kernels::RowState<T>& row, int n) {
  lanes::TestedRow<lanes::Vector<T, L>, T, L>(row, n, T(4));
}

template <typename T, int L>
void BM_TestedVectorAvx2(benchmark::State& state) {
  // Must come before RunRows: on a CPU without AVX2 the kernel would stop the whole program with
  // an illegal instruction, while this marks one benchmark as skipped.
  if (!__builtin_cpu_supports("avx2")) return state.SkipWithError("no AVX2");
  RunRows<T>(state, TestedAvx2<T, L>);
}

}  // namespace

// A 256-bit register holds 4 doubles or 8 floats, so these four lines measure one and two
// registers' worth of lanes for each type.
BENCHMARK(BM_TestedVectorAvx2<double, 4>)->Arg(512);
BENCHMARK(BM_TestedVectorAvx2<double, 8>)->Arg(512);
BENCHMARK(BM_TestedVectorAvx2<float, 8>)->Arg(512);
BENCHMARK(BM_TestedVectorAvx2<float, 16>)->Arg(512);
BENCHMARK(BM_PlainRow<long double>)->Arg(100)->Arg(512)->Arg(10000);
BENCHMARK(BM_FastRow<long double>)->Arg(100)->Arg(512)->Arg(10000);
BENCHMARK(BM_FastRow<double>)->Arg(512);
BENCHMARK(BM_FastRow<float>)->Arg(512);
// Takes the same three targets as BM_TestedChains<1> below, so the scalar row and a single chain
// can be compared at each n.
BENCHMARK(BM_TestedScalar)->Arg(100)->Arg(512)->Arg(10000);
BENCHMARK(BM_TestedChains<1>)->Arg(100)->Arg(512)->Arg(10000);
BENCHMARK(BM_TestedChains<2>)->Arg(512)->Arg(10000);
BENCHMARK(BM_TestedChains<3>)->Arg(512)->Arg(10000);
BENCHMARK(BM_TestedChains<4>)->Arg(512)->Arg(10000);
BENCHMARK(BM_BlockChains<1>)->Arg(512);
BENCHMARK(BM_BlockChains<2>)->Arg(512);
BENCHMARK(BM_BlockChains<3>)->Arg(512);
BENCHMARK(BM_BlockChains<4>)->Arg(512);
BENCHMARK(BM_PlainRow<double>)->Arg(512);
BENCHMARK(BM_TestedVector<double, 2>)->Arg(512);
BENCHMARK(BM_TestedVector<double, 4>)->Arg(512);
BENCHMARK(BM_TestedVector<double, 8>)->Arg(512);
BENCHMARK(BM_PlainRow<float>)->Arg(512);
BENCHMARK(BM_TestedVector<float, 4>)->Arg(512);
BENCHMARK(BM_TestedVector<float, 8>)->Arg(512);
BENCHMARK(BM_TestedVector<float, 16>)->Arg(512);

BENCHMARK_MAIN();
