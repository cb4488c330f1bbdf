// Exact cycle detection for one orbit, bit for bit: the last 32 checkpoints held and
// found again by a hash of their bits, for short periods, and Brent's scheme (an iterate
// saved at growing intervals) for long ones. Plain arithmetic types only; no model, no
// OpenMP.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kernels {

// Bitwise equality of the value bits: -0 and +0 differ, NaN never matches itself.
template <typename T>
inline bool SameValueBits(T a, T b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

// The bits of a stored float or double (for long double its 64-bit significand), read
// as an integer: a cheap first filter before SameValueBits.
template <typename T>
inline auto LowBitsAt(const void* bytes) {
  if constexpr (sizeof(T) == 4) {
    std::uint32_t u;
    std::memcpy(&u, bytes, 4);
    return u;
  } else {
    std::uint64_t u;
    std::memcpy(&u, bytes, 8);
    return u;
  }
}

// How many checkpoints an orbit keeps: one slot per checkpoint number, modulo
// kHeldCheckpoints.
constexpr int kHeldCheckpoints = 32;

// Where the checkpoints of one orbit were last seen, by a hash of the real part's bits:
// one lookup names the only earlier checkpoint that a new one can repeat within the
// held ones, unless another value of the window shares its bucket (the Brent watch
// covers such orbits).
struct CheckpointIndex {
  static constexpr int kBuckets = 256;
  int seen[kBuckets];

  // Forgets every checkpoint; `none` lies below any checkpoint number to come.
  void Clear(int none) {
    for (int& s : seen) s = none;
  }
  // The number of the latest checkpoint in zr's bucket; number `now` takes its place.
  template <typename T>
  int Swap(const T& zr, int now) {
    const std::uint64_t u = LowBitsAt<T>(&zr);
    const int bucket = static_cast<int>((u ^ (u >> 23) ^ (u >> 41) ^ (u >> 56)) & (kBuckets - 1));
    const int latest = seen[bucket];
    seen[bucket] = now;
    return latest;
  }
};

// The last kHeldCheckpoints checkpoints of one scalar orbit, taken a fixed number of
// steps apart: a period whose multiple equals the distance to any of them is found at
// once.
template <typename T>
struct RecentCheckpoints {
  T re[kHeldCheckpoints];
  T im[kHeldCheckpoints];
  CheckpointIndex index;
  int count = 0;  // checkpoints taken, including those overwritten since
  int first = 0;  // number of the orbit's first checkpoint

  RecentCheckpoints() { index.Clear(-kHeldCheckpoints); }
  void Start() { first = count; }
  bool Started() const { return count != first; }
  // Holds z as the newest checkpoint; returns the distance, in checkpoints, at which it
  // repeats an earlier one held, else 0.
  int Check(T zr, T zi) {
    const int now = count++;
    const int latest = index.Swap(zr, now);
    const int slot = now & (kHeldCheckpoints - 1);
    re[slot] = zr;
    im[slot] = zi;
    if (latest < first || now - latest >= kHeldCheckpoints) return 0;
    const int i = latest & (kHeldCheckpoints - 1);
    return SameValueBits(re[i], zr) && SameValueBits(im[i], zi) ? now - latest : 0;
  }
};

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
