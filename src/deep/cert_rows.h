// Jump's work on the primary double tier's rows, on SIMD lanes: AVX2 (four pixels) where
// the processor has it, chosen once per process, SSE2 (two) otherwise. No OpenMP.
#pragma once

#include "deep/cert_bla.h"
#include "deep/tier.h"

namespace deep {

// The primary double tier's per-pixel arrays (the derivative's null while none is carried).
struct RowArrays {
  double* wRe;
  double* wIm;
  double* bound;
  std::int32_t* scale;
  double* dzRe;
  double* dzIm;
};

// Every pixel of row y that is active, held by the primary tier and below n, to n (or its
// escape, or doubt: then kPendingSlot). Returns how many fell in doubt. allowAvx2 off takes
// the SSE2 lanes on any processor, so that tests can check them beside the AVX2 ones.
long CertJumpRow(const PixelArrays& px, const TypeData<double>& data, const CertBla<double>* bla,
                 const RowArrays& row, int y, int n, bool allowAvx2 = true);

}  // namespace deep
