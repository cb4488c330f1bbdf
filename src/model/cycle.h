// Exact cycle detection for one orbit (Brent's scheme: save the iterate at growing
// intervals and compare bit for bit). Plain arithmetic types only; no model, no OpenMP.
#pragma once

#include <cmath>
#include <cstring>

namespace kernels {

// Bitwise equality of the value bits: -0 and +0 differ, NaN never matches itself.
template <typename T>
inline bool SameValueBits(T a, T b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// Watches one orbit at checkpoints. An iterate that repeats a saved one bit for bit
// makes the orbit periodic from then on: the iteration is a fixed function of z.
template <typename T>
struct CycleWatch {
  T savedRe{};
  T savedIm{};
  int savedK = 0;
  int window = 1;  // checkpoints between two saves; doubles after each save
  int left = 1;    // checkpoints left before the next save

  void Start(T zr, T zi, int k) {
    savedRe = zr;
    savedIm = zi;
    savedK = k;
    window = 1;
    left = 1;
  }

  // The period when z at count k repeats the saved iterate, else 0.
  int Check(T zr, T zi, int k) {
    if (k != savedK && SameValueBits(zr, savedRe) && SameValueBits(zi, savedIm)) return k - savedK;
    if (--left == 0) {
      window *= 2;
      left = window;
      savedRe = zr;
      savedIm = zi;
      savedK = k;
    }
    return 0;
  }
};

}  // namespace kernels
