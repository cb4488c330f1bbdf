// Entry points of the interleaved row kernels, one per number type, with the
// instruction set chosen once per process. No OpenMP, no SDL.
#pragma once

#include "model/kernels.h"
#include "model/lane_set.h"

namespace kernels {

// Jump's work on one row, the same bits as JumpRow.
void FastJumpRow(const RowState<float>& row, int n, int b, float radiusSq);
void FastJumpRow(const RowState<double>& row, int n, int b, double radiusSq);
void FastJumpRow(const RowState<long double>& row, int n, int b, long double radiusSq);
// FastJumpRow for long double with the same results, returning the iterations it
// applied (undone ones included): the benchmarks' view of the work.
long long CountedJumpRow(const RowState<long double>& row, int n, int b, long double radiusSq);

// The look-ahead of a batch of border samples: the lowest escape count below best.
int FastLookAhead(const lanes::Sample<float>* samples, int count, int best, float radiusSq);
int FastLookAhead(const lanes::Sample<double>* samples, int count, int best, double radiusSq);
int FastLookAhead(const lanes::Sample<long double>* samples, int count, int best,
                  long double radiusSq);

}  // namespace kernels
