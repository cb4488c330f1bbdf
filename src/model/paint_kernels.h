// Painting of a row in batches: the due pixels gathered, their hue, saturation and value
// in SIMD single precision, the palette's words in one call. No OpenMP, no SDL surface.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "model/kernels.h"
#include "palette/palette.h"

namespace kernels {

// Pixels gathered before their colour is computed; a multiple of the vector width.
constexpr int kPaintBatch = 64;

// The colour coordinates of one batch, laid out for the vector kernel.
struct PaintBatch {
  alignas(16) float m[kPaintBatch];
  alignas(16) float xs[kPaintBatch];
  alignas(16) float ys[kPaintBatch];
  alignas(16) float escapedValue[kPaintBatch];
  alignas(16) std::int32_t wasActive[kPaintBatch];  // the active byte before painting
  alignas(16) std::uint32_t inside[kPaintBatch];    // all ones while the pixel stays active
  int count[kPaintBatch];
  alignas(16) float hue[kPaintBatch];
  alignas(16) float saturation[kPaintBatch];
  alignas(16) float value[kPaintBatch];
  std::uint32_t words[kPaintBatch];
  int column[kPaintBatch];
  int n = 0;
};

// HueOf, four lanes at once: both ratios are formed and one is kept, so every lane goes
// through the same IEEE operations as the scalar code.
inline __m128 HueOf4(__m128 xs, __m128 ys) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 a = _mm_andnot_ps(sign, ys);
  const __m128 right =
      _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_sub_ps(xs, a), _mm_add_ps(xs, a)));
  const __m128 left =
      _mm_sub_ps(_mm_set1_ps(3.0f), _mm_div_ps(_mm_add_ps(xs, a), _mm_sub_ps(a, xs)));
  const __m128 isRight = _mm_cmpge_ps(xs, zero);
  __m128 t = _mm_or_ps(_mm_and_ps(isRight, right), _mm_andnot_ps(isRight, left));
  t = _mm_xor_ps(t, _mm_and_ps(_mm_cmplt_ps(ys, zero), sign));
  const __m128 hue = _mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(0.125f)), _mm_set1_ps(0.5f));
  const __m128 axisHue = _mm_andnot_ps(_mm_cmplt_ps(xs, zero), _mm_set1_ps(0.5f));
  const __m128 isAxis = _mm_cmpeq_ps(ys, zero);
  return _mm_or_ps(_mm_and_ps(isAxis, axisHue), _mm_andnot_ps(isAxis, hue));
}

// Saturation and value of a batch for radius 2. An escaped pixel's saturation
// 1 - (sqrt(m) - 2) / 2 is formed in T: for float that is the chain of single roundings;
// for double and long double every sqrt(m) of a float gives, once rounded to single
// precision, exactly 2 - sqrt(m) / 2 rounded once (checked for every non-negative float;
// the tests check a sample).
template <typename T>
inline void ColourBatch(PaintBatch& b) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  for (int j = 0; j < b.n; j += 4) {
    const __m128 m = _mm_load_ps(b.m + j);
    _mm_store_ps(b.hue + j, HueOf4(_mm_load_ps(b.xs + j), _mm_load_ps(b.ys + j)));
    const __m128 inside =
        _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(b.inside + j)));
    const __m128 satIn = _mm_sub_ps(one, _mm_mul_ps(m, two));
    const __m128 valIn = _mm_sub_ps(one, _mm_mul_ps(half, m));
    const __m128 root = _mm_sqrt_ps(m);
    __m128 satOut;
    if constexpr (std::is_same_v<T, float>)
      satOut = _mm_sub_ps(one, _mm_div_ps(_mm_sub_ps(root, two), two));
    else
      satOut = _mm_sub_ps(two, _mm_mul_ps(half, root));
    const __m128 valOut = _mm_load_ps(b.escapedValue + j);
    _mm_store_ps(b.saturation + j,
                 _mm_or_ps(_mm_and_ps(inside, satIn), _mm_andnot_ps(inside, satOut)));
    _mm_store_ps(b.value + j, _mm_or_ps(_mm_and_ps(inside, valIn), _mm_andnot_ps(inside, valOut)));
  }
}

// Takes one due pixel into the batch. Only the conversions happen here, so that the
// x87 work of long double runs without waiting on comparisons.
template <typename T>
inline void Gather(PaintBatch& b, int j, int x, T zr, T zi, int k, unsigned char active) {
  b.m[j] = static_cast<float>(zr * zr + zi * zi);
  b.xs[j] = static_cast<float>(zr);
  b.ys[j] = static_cast<float>(zi);
  b.wasActive[j] = active;
  b.count[j] = k;
  b.column[j] = x;
}

// The escape check of painting for radius 2 (m > 4, a NaN stays inside), the escaped
// pixels' flags and values.
inline void EscapeBatch(PaintBatch& b, const float* values, unsigned char* active,
                        unsigned char* needsPaint) {
  const __m128 four = _mm_set1_ps(4.0f);
  for (int j = 0; j < b.n; j += 4) {
    const __m128i was = _mm_load_si128(reinterpret_cast<const __m128i*>(b.wasActive + j));
    const __m128i out = _mm_castps_si128(_mm_cmpgt_ps(_mm_load_ps(b.m + j), four));
    const __m128i gone = _mm_or_si128(out, _mm_cmpeq_epi32(was, _mm_setzero_si128()));
    _mm_store_si128(reinterpret_cast<__m128i*>(b.inside + j),
                    _mm_xor_si128(gone, _mm_set1_epi32(-1)));
  }
  for (int j = 0; j < b.n; ++j) {
    if (b.inside[j]) continue;
    const int x = b.column[j];
    active[x] = 0;
    needsPaint[x] = 0;
    const int k = b.count[j];
    b.escapedValue[j] = static_cast<unsigned>(k) < static_cast<unsigned>(kValueTableSize)
                            ? values[k]
                            : EscapedValue(k);
  }
}

// Colours the batch, stores its words and clears the flags of its escaped pixels.
template <typename T>
inline void Flush(PaintBatch& b, PaletteFunc palette, SDL_PixelFormat* format, const float* values,
                  unsigned char* active, unsigned char* needsPaint, std::uint32_t* out) {
  if (b.n == 0) return;
  const int n = b.n;
  for (int j = n; j % 4 != 0; ++j) {  // padding lanes: any finite input, no pixel
    b.m[j] = b.xs[j] = b.ys[j] = b.escapedValue[j] = 0.0f;
    b.wasActive[j] = 1;
  }
  b.n = n;
  EscapeBatch(b, values, active, needsPaint);
  b.n = (n + 3) & ~3;
  ColourBatch<T>(b);
  PaletteWords(palette, format, b.hue, b.saturation, b.value, n, b.words);
  for (int j = 0; j < n; ++j) out[b.column[j]] = b.words[j];
  b.n = 0;
}

// PaintRow for a palette function, batched: the same pixels, words and flags. The
// vector colouring assumes the escape radius 2; any other radius is painted pixel by
// pixel.
template <typename T>
inline void PaintRowBatched(const T* zRe, const T* zIm, const int* pixIter, unsigned char* active,
                            unsigned char* needsPaint, int width, int curIter, bool repaintAll,
                            T radius, T radiusSq, const float* values, PaletteFunc palette,
                            SDL_PixelFormat* format, std::uint32_t* out) {
  if (!(radius == T(2) && radiusSq == T(4))) {
    PaintRow(
        zRe, zIm, pixIter, active, needsPaint, width, curIter, repaintAll, radius, radiusSq, values,
        [=](Hsv c) { return palette(format, c.hue, c.saturation, c.value); }, out);
    return;
  }
  PaintBatch b;
  int n = 0;  // a local count: the batch's int arrays could alias a member
  for (int g = 0; g < width; g += 4) {
    const int end = g + 4 <= width ? g + 4 : width;
    std::uint32_t flags = 0;
    if (end - g == 4)
      std::memcpy(&flags, needsPaint + g, 4);
    else
      std::memcpy(&flags, needsPaint + g, static_cast<std::size_t>(end - g));
    if (flags == 0) continue;
    for (int x = g; x < end; ++x) {
      if (!((needsPaint[x] && pixIter[x] <= curIter) || repaintAll)) continue;
      Gather(b, n++, x, zRe[x], zIm[x], pixIter[x], active[x]);
    }
    if (n > kPaintBatch - 4) {
      b.n = n;
      Flush<T>(b, palette, format, values, active, needsPaint, out);
      n = 0;
    }
  }
  b.n = n;
  Flush<T>(b, palette, format, values, active, needsPaint, out);
}

}  // namespace kernels
