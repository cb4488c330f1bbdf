// Palette functions. Each computes the four HSV intensities in extended precision and
// places them by constant per-sector shift tables; nothing here knows about the model.
#include "palette/palette.h"

#include <cmath>

namespace {

// Shift tables, indexed by sector 0..6. Sector 6 only occurs for hue exactly 1.
using ShiftRow = int[7];

struct Routing {
  ShiftRow v, p, q, t;
};

constexpr Routing kHsv = {{16, 8, 8, 0, 0, 16, 0},
                          {0, 0, 16, 16, 8, 8, 0},
                          {24, 16, 24, 8, 24, 0, 0},
                          {8, 24, 0, 24, 16, 24, 0}};
constexpr Routing kRainbowSherbet = {{16, 8, 8, 0, 0, 16, 0},
                                     {0, 0, 16, 16, 8, 8, 0},
                                     {0, 16, 0, 8, 0, 0, 0},
                                     {8, 0, 0, 0, 16, 0, 0}};
constexpr Routing kYellowCustard = {{16, 8, 8, 0, 0, 16, 0},
                                    {0, 0, 16, 16, 8, 8, 0},
                                    {8, 16, 8, 8, 8, 0, 0},
                                    {8, 8, 8, 0, 16, 8, 0}};
constexpr Routing kCircus = {{16, 8, 8, 0, 0, 16, 0},
                             {0, 0, 16, 16, 8, 8, 0},
                             {8, 8, 8, 16, 8, 0, 0},
                             {8, 0, 0, 0, 16, 0, 0}};
constexpr Routing kBlueIce = {
    {10, 8, 0, 0, 0, 2, 0}, {0, 0, 2, 10, 8, 0, 0}, {0, 2, 8, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 0, 0}};

struct Intensities {
  int sector;
  long double v, p, q, t;
};

Intensities ComputeIntensities(float hue, float saturation, float value) {
  const double h6 = 6.0 * static_cast<double>(hue);  // exact in double
  const float h6f = static_cast<float>(h6);
  // NaN (and any hue outside [0, 1], which painting never produces) uses sector 0.
  const int sector = (h6f >= 0.0f && h6f < 7.0f) ? static_cast<int>(h6f) : 0;
  const float f = static_cast<float>(h6 - std::floor(h6));
  // Every operand is widened before it is used: a float product of saturation and f
  // would be rounded to single precision before it reached the extended sum.
  const long double s = saturation;
  const long double fL = f;
  const long double v = 255.0L * static_cast<long double>(value);
  return {sector, v, v * (1.0L - s), v * (1.0L - s * fL), v * (1.0L - s * (1.0L - fL))};
}

// Truncation toward zero of |x| < 2^52 without touching the x87 control word (a plain
// conversion switches the rounding mode twice per value, which dominates a palette
// call). The nearest double is within half a unit of x, so the truncation of x is the
// integer below or above that double's, decided by one exact comparison.
std::int64_t TruncateSmall(long double x) {
  std::int64_t i = static_cast<std::int64_t>(static_cast<double>(x));
  const long double back = static_cast<long double>(i);
  if (x >= 0) {
    if (back > x) --i;
  } else if (back < x) {
    ++i;
  }
  return i;
}

// Truncation to a signed 16-bit integer, low 8 bits. Out of range and NaN behave as
// -32768, whose low byte is 0.
Uint32 Narrow(long double x) {
  if (!(x > -32768.0L && x < 32768.0L)) return 0;
  return static_cast<Uint32>(TruncateSmall(x)) & 0xFFu;
}

// Truncation to a signed 64-bit integer, low 32 bits whole. Out of range and NaN behave
// as -2^63, whose low 32 bits are 0.
Uint32 Wide(long double x) {
  if (!(x > -0x1p63L && x < 0x1p63L)) return 0;
  if (x > -0x1p52L && x < 0x1p52L) return static_cast<Uint32>(TruncateSmall(x));
  return static_cast<Uint32>(static_cast<std::int64_t>(x));
}

Uint32 PlaceNarrow(const Routing& r, float hue, float saturation, float value) {
  const Intensities i = ComputeIntensities(hue, saturation, value);
  const int s = i.sector;
  return (Narrow(i.v) << r.v[s]) | (Narrow(i.p) << r.p[s]) | (Narrow(i.q) << r.q[s]) |
         (Narrow(i.t) << r.t[s]);
}

}  // namespace

Uint32 realHSVtoRGB(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kHsv, hue, saturation, value);
}

Uint32 rainbow_sherbet(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kRainbowSherbet, hue, saturation, value);
}

Uint32 yellow_custard(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kYellowCustard, hue, saturation, value);
}

Uint32 circus(SDL_PixelFormat*, float hue, float saturation, float value) {
  return PlaceNarrow(kCircus, hue, saturation, value);
}

Uint32 blue_ice(SDL_PixelFormat*, float hue, float saturation, float value) {
  const Intensities i = ComputeIntensities(hue, saturation, value);
  const int s = i.sector;
  const Routing& r = kBlueIce;
  return (Narrow(i.v) << r.v[s]) | (Wide(i.p) << r.p[s]) | (Wide(i.q) << r.q[s]) |
         (Wide(i.t) << r.t[s]);
}
