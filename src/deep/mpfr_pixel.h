// The last tier: a pixel iterated directly in MPFR at the oracle's precision, for the few
// whose count neither double nor long double deltas can certify. Trusted without a bound.
// MPFR only.
#pragma once

#include <mpfr.h>

#include "deep/big_real.h"
#include "deep/floatexp.h"

namespace deep {

// The bits a pixel of spacing s is iterated at: 192 below the pixel.
mpfr_prec_t DirectBits(Fx<long double> spacing);

class MpfrPixel {
 public:
  // The pixel of parameter c = (cRe, cIm), from w = 0 at count 0; with derivative, dW/dc
  // moves along in long double with an exponent of its own (it only colours).
  MpfrPixel(const BigReal& cRe, const BigReal& cIm, mpfr_prec_t bits, bool derivative = false);
  // Iterates from count k towards n, testing |w|^2 > 4 before each step; false when the
  // pixel escaped (at count k).
  bool JumpTo(int& k, int n);
  // The iterate rounded to long double, for painting.
  long double Re() const { return wr_.ToLongDouble(); }
  long double Im() const { return wi_.ToLongDouble(); }
  // Whether |w|^2 > 4 at the present iterate (exactly, at the pixel's bits).
  bool Escaped();
  // dW/dc (zero without derivative).
  CFx<long double> Derivative() const { return dw_; }
  // Re-expresses nothing: the iterate is the pixel's own, valid for any reference.

 private:
  BigReal cr_, ci_, wr_, wi_, wr2_, wi2_, t_;
  bool derivative_;
  CFx<long double> dw_;
};

}  // namespace deep
