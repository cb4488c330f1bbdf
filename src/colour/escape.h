// What the colourings need of an escaped pixel, found by a few iterations past its escape:
// the continuous escape time and the distance estimate. Any model calls FinishEscape once
// per pixel with the iterate it escaped with; its count and iterate stay as they are.
// Plain arithmetic templates; sees no other layer.
#pragma once

#include <cmath>

namespace colour {

// An escaped pixel's colour data. With n its count and N = n + e the count at which it
// passes the colour radius R, its continuous escape time is nu = N + 1 - log2(ln |z_N|),
// stored as nu - n (small, so that single precision keeps its fraction at any count). The
// distance estimate |z_N| ln |z_N| / |dz_N/dc| is stored as its base-2 logarithm in the
// plane's units (at any depth a float holds it), NaN when dz/dc was not carried. A NaN
// nuFrac marks a pixel whose data are not there yet.
struct EscapeData {
  float nuFrac;
  float log2Distance;
};

// R = 2^10: the error of nu against its limit for large R is of order |c| / R^2, far below
// what a colour shows. The extra steps stop at kMaxExtraSteps, which only an orbit creeping
// along the radius (c near -2) reaches.
inline constexpr double kColourRadiusSq = 0x1p20;
inline constexpr int kMaxExtraSteps = 64;

// One step of dz/dc from the old z: dz <- 2 z dz + sigma (sigma = 1 for dz/dc itself; a
// model that keeps dz/dc scaled by sigma adds sigma). The grouping is fixed: every model
// and every path forms the same bits.
template <typename T>
inline void DerivativeStep(T zr, T zi, T& dr, T& di, T sigma) {
  const T a = zr * dr - zi * di;
  const T b = zr * di + zi * dr;
  dr = (a + a) + sigma;
  di = b + b;
}

// The colour data of a pixel that escaped with z = (zr, zi) and dz/dc scaled by sigma =
// (dr, di) (when withDerivative) at the point c: iterates z (and dz) on a copy until |z|
// passes the colour radius. log2Sigma is log2 of sigma, so that the distance comes out in
// the plane's units. z must lie outside the escape radius 2.
template <typename T>
inline EscapeData FinishEscape(T zr, T zi, T dr, T di, T cr, T ci, bool withDerivative,
                               T sigma = T(1), float log2Sigma = 0.0f) {
  int e = 0;
  T m = zr * zr + zi * zi;
  const T limit = static_cast<T>(kColourRadiusSq);
  while (m <= limit && e < kMaxExtraSteps) {
    if (withDerivative) DerivativeStep(zr, zi, dr, di, sigma);
    const T zr2 = zr * zr;
    const T zi2 = zi * zi;
    zi = zi * (zr + zr) + ci;
    zr = (zr2 - zi2) + cr;
    m = zr * zr + zi * zi;
    ++e;
  }
  // In long double, where the square of any float or double is finite.
  const long double lm = static_cast<long double>(m);
  const long double lnz = 0.5L * std::log(lm);
  long double nu = static_cast<long double>(e) + 1.0L - std::log2(lnz);
  // An infinite or NaN iterate (which only a float model meets) still gives finite data.
  if (!(nu > -8.0L)) nu = -8.0L;
  if (nu > 80.0L) nu = 80.0L;
  float log2Distance = NAN;
  if (withDerivative) {
    const long double lr = static_cast<long double>(dr), li = static_cast<long double>(di);
    const long double log2Dz = 0.5L * std::log2(lr * lr + li * li);
    log2Distance = static_cast<float>(0.5L * std::log2(lm) + std::log2(lnz) - log2Dz +
                                      static_cast<long double>(log2Sigma));
  }
  return {static_cast<float>(nu), log2Distance};
}

}  // namespace colour
