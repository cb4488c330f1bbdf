// The words of escaped pixels in the colourings: the band of the continuous escape time on
// a cyclic gradient, the shading by the distance estimate, or both. One pixel at a time and
// in batches on SSE2 lanes, with the same bits. Plain arithmetic; sees no other layer.
#pragma once

#include <cstdint>

#include "colour/colouring.h"
#include "colour/gradient.h"

namespace colour {

// What a repaint in a colouring needs besides each pixel's data.
struct PaintParams {
  Colouring colouring = Colouring::kSmooth;  // any but kPalette
  const GradientTable* table = nullptr;
  // The lowest escape count in view: the bands are log-scaled from it, so that a view whose
  // counts start at 100 000 shows as many bands as one whose counts start at 1.
  int bandBase = 0;
  // log2 of the pixel width in the plane's units, for the distance in pixels.
  float log2Spacing = 0.0f;
};

// Pixels still inside the radius are painted black in every colouring.
inline constexpr std::uint32_t kInsideWord = 0;

// The band position is b log2(1 + u (nu - bandBase) / bandBase) for b = kBandsPerOctave and
// u = kBandStretch: one turn of the gradient for every 1 / b doublings of the escape time
// over the lowest in view, counted from a u-th of that lowest one. So a view whose counts
// start at 100 000 shows its bands as one whose counts start at a few does. (A pixel just
// below the base, which its own fraction can put there, takes the base's colour.)
inline constexpr float kBandsPerOctave = 0.25f;
inline constexpr float kBandStretch = 4.0f;
// The shading: black at a distance of kDarkLog2 (log2 of pixel widths) and below, full
// colour at kLightLog2 and beyond, linear in the logarithm between.
inline constexpr float kDarkLog2 = -5.0f;
inline constexpr float kLightLog2 = -1.0f;

// log2 x for x >= 1 to within 1e-5, in a fixed sequence of single-precision operations
// that the vector code repeats lane by lane.
float Log2Approx(float x);
// The table index of a pixel's band.
int BandIndex(int count, float nuFrac, int bandBase);
// The shading weight from 0 (black) to 256 (full colour); NaN distances give 0.
int ShadeWeight(float log2Distance, float log2Spacing);
// Each byte of the word's three colours scaled by weight / 256.
inline std::uint32_t Shaded(std::uint32_t word, int weight) {
  const std::uint32_t w = static_cast<std::uint32_t>(weight);
  const std::uint32_t r = ((word >> 16 & 0xFFu) * w) >> 8;
  const std::uint32_t g = ((word >> 8 & 0xFFu) * w) >> 8;
  const std::uint32_t b = ((word & 0xFFu) * w) >> 8;
  return r << 16 | g << 8 | b;
}

// The word of one escaped pixel of count `count` with its colour data.
std::uint32_t EscapedWord(const PaintParams& p, int count, float nuFrac, float log2Distance);
// EscapedWord for n pixels, bit for bit, the arithmetic on four SSE2 lanes at a time.
void EscapedWords(const PaintParams& p, int n, const int* count, const float* nuFrac,
                  const float* log2Distance, std::uint32_t* words);

}  // namespace colour
