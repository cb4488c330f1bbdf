// Band positions and shading, scalar and on SSE2 lanes. Both run the same IEEE single
// operations in the same order (no FMA is ever enabled), so every lane gives the scalar bits.
#include "colour/shade.h"

#include <emmintrin.h>

#include <cstring>

namespace colour {

namespace {

// log2 m = (2 / ln 2) atanh u for u = (m - 1) / (m + 1), |u| <= 1/3 on [1, 2): five terms
// of the odd series leave an error below 2e-6.
constexpr float kC1 = 2.8853900817779268f;  // 2 / ln 2
// Each is kC1 divided by the odd power of u it multiplies. Both evaluators sum them from kC9
// inwards, so a change in that order changes the low bits.
constexpr float kC3 = 0.9617966939259756f;  // 2 / (3 ln 2)
constexpr float kC5 = 0.5770780163555854f;  // 2 / (5 ln 2)
constexpr float kC7 = 0.4121985831111324f;  // 2 / (7 ln 2)
constexpr float kC9 = 0.3205988979753252f;  // 2 / (9 ln 2)
// One over the width of the fade: from -5 to -1 is 4 octaves, so the scale is 0.25.
constexpr float kShadeScale = 1.0f / (kLightLog2 - kDarkLog2);

// u / bandBase, the unit of the escape time above the base.
float BandUnit(int bandBase) {
  // A base of 0 or 1 divides by 1, which keeps the unit finite and positive.
  return kBandStretch / static_cast<float>(bandBase > 1 ? bandBase : 1);
}

float BandArgument(int count, float nuFrac, int bandBase) {
  // The subtraction is done on integers: above 2^24 neighbouring counts can convert to the same
  // float, while their small distance from the base stays exact.
  float x = static_cast<float>(count - bandBase) + nuFrac;
  x = x > 0.0f ? x : 0.0f;  // NaN goes to 0, as maxps sends it
  return 1.0f + x * BandUnit(bandBase);
}

// Keeps the fraction of a turn and scales it to the table: 2.75 lands three quarters of the way
// in. Truncation is a floor only because positions are never negative, the logarithm's argument
// being at least 1. The mask wraps properly only for a power-of-two kTableSize.
int IndexOf(float position) {
  const float whole = static_cast<float>(static_cast<int>(position));
  return static_cast<int>((position - whole) * static_cast<float>(kTableSize)) & (kTableSize - 1);
}

__m128 Log2Approx4(__m128 x) {
  const __m128i bits = _mm_castps_si128(x);
  const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
  const __m128 m = _mm_castsi128_ps(
      _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000)));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 u = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
  const __m128 u2 = _mm_mul_ps(u, u);
  __m128 p = _mm_add_ps(_mm_set1_ps(kC7), _mm_mul_ps(u2, _mm_set1_ps(kC9)));
  p = _mm_add_ps(_mm_set1_ps(kC5), _mm_mul_ps(u2, p));
  p = _mm_add_ps(_mm_set1_ps(kC3), _mm_mul_ps(u2, p));
  p = _mm_add_ps(_mm_set1_ps(kC1), _mm_mul_ps(u2, p));
  return _mm_add_ps(e, _mm_mul_ps(u, p));
}

}  // namespace

// Splits x into its exponent and a mantissa m in [1, 2), then adds the series for log2 m. For x =
// 6 the exponent is 2, m = 1.5 and u = 0.2, giving about 2.585. The sign bit is not masked off, so
// a negative x would spoil the exponent. Any change here must be repeated in Log2Approx4.
float Log2Approx(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const float e = static_cast<float>(static_cast<std::int32_t>(bits >> 23) - 127);
  const std::uint32_t mb = (bits & 0x7FFFFFu) | 0x3F800000u;
  float m;
  std::memcpy(&m, &mb, sizeof m);
  const float u = (m - 1.0f) / (m + 1.0f);
  const float u2 = u * u;
  float p = kC7 + u2 * kC9;
  p = kC5 + u2 * p;
  p = kC3 + u2 * p;
  p = kC1 + u2 * p;
  return e + u * p;
}

// With base 100 and count 475 the argument is about 1 + 375 * 0.04 = 16, its log2 is 4 and the
// position 1: one full turn past the base's colour.
int BandIndex(int count, float nuFrac, int bandBase) {
  return IndexOf(Log2Approx(BandArgument(count, nuFrac, bandBase)) * kBandsPerOctave);
}

// A distance 3 octaves below the pixel width gives s = (-3 + 5) * 0.25 = 0.5 and a weight of 128.
// The added half makes the truncation round to nearest, and the clamp before it keeps the result
// within 0 to 256.
int ShadeWeight(float log2Distance, float log2Spacing) {
  float s = ((log2Distance - log2Spacing) - kDarkLog2) * kShadeScale;
  s = s > 0.0f ? s : 0.0f;  // NaN goes to 0
  s = s < 1.0f ? s : 1.0f;
  return static_cast<int>(s * 256.0f + 0.5f);
}

std::uint32_t EscapedWord(const PaintParams& p, int count, float nuFrac, float log2Distance) {
  switch (p.colouring) {
    case Colouring::kDistance:
      return Shaded(p.table->lightest, ShadeWeight(log2Distance, p.log2Spacing));
    case Colouring::kBoth:
      return Shaded(p.table->words[BandIndex(count, nuFrac, p.bandBase)],
                    ShadeWeight(log2Distance, p.log2Spacing));
    default:
      return p.table->words[BandIndex(count, nuFrac, p.bandBase)];
  }
}

// Whole groups of four go through the lanes, the rest through EscapedWord. The inputs need no
// alignment, but the tail reads all three arrays whatever the colouring, so each must hold n
// entries.
void EscapedWords(const PaintParams& p, int n, const int* count, const float* nuFrac,
                  const float* log2Distance, std::uint32_t* words) {
  const bool bands = p.colouring != Colouring::kDistance;
  const bool shaded = p.colouring != Colouring::kSmooth;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i base = _mm_set1_epi32(p.bandBase);
  const __m128 unit = _mm_set1_ps(BandUnit(p.bandBase));
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    alignas(16) std::int32_t index[4] = {0, 0, 0, 0};
    alignas(16) std::int32_t weight[4] = {256, 256, 256, 256};
    if (bands) {
      const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(count + j));
      __m128 x = _mm_add_ps(_mm_cvtepi32_ps(_mm_sub_epi32(k, base)), _mm_loadu_ps(nuFrac + j));
      // Zero must be the second operand: maxps returns that one when either is NaN, which matches
      // the scalar comparison.
      x = _mm_add_ps(one, _mm_mul_ps(_mm_max_ps(x, _mm_setzero_ps()), unit));
      const __m128 t = _mm_mul_ps(Log2Approx4(x), _mm_set1_ps(kBandsPerOctave));
      const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(t));
      const __m128i i = _mm_cvttps_epi32(
          _mm_mul_ps(_mm_sub_ps(t, whole), _mm_set1_ps(static_cast<float>(kTableSize))));
      _mm_store_si128(reinterpret_cast<__m128i*>(index),
                      _mm_and_si128(i, _mm_set1_epi32(kTableSize - 1)));
    }
    if (shaded) {
      __m128 s = _mm_sub_ps(_mm_loadu_ps(log2Distance + j), _mm_set1_ps(p.log2Spacing));
      s = _mm_mul_ps(_mm_sub_ps(s, _mm_set1_ps(kDarkLog2)), _mm_set1_ps(kShadeScale));
      s = _mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), one);
      _mm_store_si128(
          reinterpret_cast<__m128i*>(weight),
          _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(256.0f)), _mm_set1_ps(0.5f))));
    }
    // SSE2 has no gather instruction, so the table is read one lane at a time.
    for (int l = 0; l < 4; ++l) {
      const std::uint32_t w = bands ? p.table->words[index[l]] : p.table->lightest;
      words[j + l] = shaded ? Shaded(w, weight[l]) : w;
    }
  }
  for (; j < n; ++j) words[j] = EscapedWord(p, count[j], nuFrac[j], log2Distance[j]);
}

}  // namespace colour
