// The packs the lane kernels compute on: L scalars with element-wise IEEE arithmetic, the
// same bits lane by lane as the scalar code. Plain arithmetic types only; no model.
#pragma once

#include <emmintrin.h>

#include <cstring>

namespace lanes {

// Every member is forced inline: a pack must not cross a call into code built for another
// instruction set (the row kernels are compiled for AVX2 and for SSE2), and an x87 chain
// left out of line would go through memory at each operation.

// L independent scalars as separate dependency chains, for long double: the x87 unit has
// no vectors, but independent chains overlap in its pipeline.
template <typename T, int L>
struct Chains {
  T v[L];

  [[gnu::always_inline]] T& operator[](int i) { return v[i]; }
  [[gnu::always_inline]] T operator[](int i) const { return v[i]; }

  [[gnu::always_inline]] friend Chains operator+(const Chains& a, const Chains& b) {
    Chains r;
    for (int i = 0; i < L; ++i) r.v[i] = a.v[i] + b.v[i];
    return r;
  }
  [[gnu::always_inline]] friend Chains operator-(const Chains& a, const Chains& b) {
    Chains r;
    for (int i = 0; i < L; ++i) r.v[i] = a.v[i] - b.v[i];
    return r;
  }
  [[gnu::always_inline]] friend Chains operator*(const Chains& a, const Chains& b) {
    Chains r;
    for (int i = 0; i < L; ++i) r.v[i] = a.v[i] * b.v[i];
    return r;
  }
};

// Whether any chain of m lies above limit; NaN never does.
template <typename T, int L>
[[gnu::always_inline]] inline bool AnyAbove(const Chains<T, L>& m, T limit) {
  bool any = false;
  for (int i = 0; i < L; ++i) any |= m.v[i] > limit;
  return any;
}

// L floats or doubles as a GCC vector: SSE2 or AVX2 registers, lane-wise IEEE arithmetic.
template <typename T, int L>
using Vector [[gnu::vector_size(sizeof(T) * L)]] = T;

// Whether any lane of the vector m lies above limit; NaN never does. The mask's 16-byte
// pieces are ORed and tested once, so a 32-byte vector costs one test, not two.
template <typename V, typename T>
[[gnu::always_inline]] inline bool AnyAbove(const V& m, T limit) {
  const auto mask = m > limit;
  static_assert(sizeof(mask) % 16 == 0);
  __m128i acc = _mm_setzero_si128();
  for (unsigned offset = 0; offset < sizeof(mask); offset += 16) {
    __m128i piece;
    std::memcpy(&piece, reinterpret_cast<const char*>(&mask) + offset, 16);
    acc = _mm_or_si128(acc, piece);
  }
  return _mm_movemask_epi8(acc) != 0;
}

}  // namespace lanes
