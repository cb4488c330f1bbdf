// The interleaved row kernels instantiated per number type. float and double run on
// vectors: AVX2 where the processor has it (chosen once), SSE2 otherwise; no FMA is
// ever enabled, so every lane computes the scalar bits. long double runs x87 chains.
#include "model/fast_kernels.h"

#include <cstring>

#include "model/block_row.h"
#include "model/look_ahead_samples.h"
#include "model/packs.h"
#include "model/tested_row.h"
#include "palette/cpu.h"

namespace kernels {
namespace {

using lanes::Chains;
using lanes::Vector;

// Lane counts chosen by measurement (bench/kernel_bench.cpp): one native vector for
// float and double; for long double escape-tested steps run fastest on one chain (two
// spill the x87 stack), so the look-ahead uses one and Jump's tested steps run on
// TestedRowScalar; the test-free blocks use two.
constexpr int kLongDoubleLookAheadChains = 1;
constexpr int kLongDoubleBlockChains = 2;

// Escape-tested steps up to this count first: most pixels outside the set escape
// before it, and the rest are likely to run long.
constexpr int kWarmup = 32;

// Whether any pixel of the row is still active: once none is, the later passes over
// the row would only scan it.
template <typename T>
bool AnyActive(const RowState<T>& row) {
  return std::memchr(row.active, 1, static_cast<std::size_t>(row.width)) != nullptr;
}

// The first few steps on the plain loop: pixels far outside the set escape there before
// any lane bookkeeping is spent on them.
constexpr int kVectorWarmup = 8;

// Vectors test cheaply enough that test-free blocks beyond the bound do not pay
// (bench/kernel_bench.cpp): blocks below the bound, then tested steps.
template <typename T, int L>
[[gnu::always_inline]] inline void VectorJumpRow(const RowState<T>& row, int n, int b, T radiusSq) {
  lanes::BlockRow<Vector<T, L>, T, L>(row, n, b, radiusSq);
  kernels::JumpRow(row, n < kVectorWarmup ? n : kVectorWarmup, 0, radiusSq);
  if (AnyActive(row)) lanes::TestedRow<Vector<T, L>, T, L>(row, n, radiusSq);
}

template <typename T, int L>
[[gnu::always_inline]] inline int VectorLookAhead(const lanes::Sample<T>* samples, int count,
                                                  int best, T radiusSq) {
  return lanes::LookAheadSamples<Vector<T, L>, T, L>(samples, count, best, radiusSq);
}

[[gnu::target("avx2")]] void JumpRowAvx2(const RowState<float>& row, int n, int b, float r) {
  VectorJumpRow<float, 8>(row, n, b, r);
}
[[gnu::target("avx2")]] void JumpRowAvx2(const RowState<double>& row, int n, int b, double r) {
  VectorJumpRow<double, 4>(row, n, b, r);
}
void JumpRowSse2(const RowState<float>& row, int n, int b, float r) {
  VectorJumpRow<float, 4>(row, n, b, r);
}
void JumpRowSse2(const RowState<double>& row, int n, int b, double r) {
  VectorJumpRow<double, 2>(row, n, b, r);
}

[[gnu::target("avx2")]] int LookAheadAvx2(const lanes::Sample<float>* s, int count, int best,
                                          float r) {
  return VectorLookAhead<float, 8>(s, count, best, r);
}
[[gnu::target("avx2")]] int LookAheadAvx2(const lanes::Sample<double>* s, int count, int best,
                                          double r) {
  return VectorLookAhead<double, 4>(s, count, best, r);
}
int LookAheadSse2(const lanes::Sample<float>* s, int count, int best, float r) {
  return VectorLookAhead<float, 4>(s, count, best, r);
}
int LookAheadSse2(const lanes::Sample<double>* s, int count, int best, double r) {
  return VectorLookAhead<double, 2>(s, count, best, r);
}

}  // namespace

void FastJumpRow(const RowState<float>& row, int n, int b, float radiusSq) {
  HasAvx2() ? JumpRowAvx2(row, n, b, radiusSq) : JumpRowSse2(row, n, b, radiusSq);
}
void FastJumpRow(const RowState<double>& row, int n, int b, double radiusSq) {
  HasAvx2() ? JumpRowAvx2(row, n, b, radiusSq) : JumpRowSse2(row, n, b, radiusSq);
}
namespace {

// The x87 chains test dearly, so long double runs test-free blocks beyond the bound as
// well: blocks below the bound, tested steps to kWarmup, then blocks for every pixel
// still going (a block that overshoots an escape is undone, so these change no result),
// and tested steps for what is left.
template <typename Counter>
void LongDoubleJumpRow(const RowState<long double>& row, int n, int b, long double radiusSq,
                       Counter& tally) {
  using Blocks = Chains<long double, kLongDoubleBlockChains>;
  lanes::BlockRow<Blocks, long double, kLongDoubleBlockChains>(row, n, b, radiusSq, tally);
  if (n > kWarmup) {
    // Pixels that escape early cost least on the plain loop.
    kernels::JumpRow(row, kWarmup, 0, radiusSq, tally);
    if (!AnyActive(row)) return;
    lanes::BlockRow<Blocks, long double, kLongDoubleBlockChains>(row, n, n, radiusSq, tally);
  }
  lanes::TestedRowScalar(row, n, radiusSq, tally);
}

}  // namespace

void FastJumpRow(const RowState<long double>& row, int n, int b, long double radiusSq) {
  NoTally none;
  LongDoubleJumpRow(row, n, b, radiusSq, none);
}

long long CountedJumpRow(const RowState<long double>& row, int n, int b, long double radiusSq) {
  Tally tally;
  LongDoubleJumpRow(row, n, b, radiusSq, tally);
  return tally.applied;
}

int FastLookAhead(const lanes::Sample<float>* s, int count, int best, float radiusSq) {
  return HasAvx2() ? LookAheadAvx2(s, count, best, radiusSq)
                   : LookAheadSse2(s, count, best, radiusSq);
}
int FastLookAhead(const lanes::Sample<double>* s, int count, int best, double radiusSq) {
  return HasAvx2() ? LookAheadAvx2(s, count, best, radiusSq)
                   : LookAheadSse2(s, count, best, radiusSq);
}
int FastLookAhead(const lanes::Sample<long double>* s, int count, int best, long double radiusSq) {
  return lanes::LookAheadSamples<Chains<long double, kLongDoubleLookAheadChains>, long double,
                                 kLongDoubleLookAheadChains>(s, count, best, radiusSq);
}

}  // namespace kernels
