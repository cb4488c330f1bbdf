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

inline constexpr double kLn2 = 0.69314718055994530942;

// log2 x for any positive x of a floating type: its exponent exactly, the logarithm of its
// fraction (in [1/2, 1)) in double. 0 gives -inf, infinity +inf, NaN NaN.
template <typename T>
inline double Log2Of(T x) {
  if (!(x > T(0)) || std::isinf(x)) return std::log2(static_cast<double>(x));
  int exponent = 0;
  const T fraction = std::frexp(x, &exponent);
  return static_cast<double>(exponent) + std::log2(static_cast<double>(fraction));
}

// log2(a^2 + b^2) where the sum itself overflows T: both scaled by the larger's power of two.
template <typename T>
inline double Log2OfSum(T a, T b) {
  const T big = std::fmax(std::fabs(a), std::fabs(b));
  if (std::isinf(big) || std::isnan(big)) return std::log2(static_cast<double>(big));
  int exponent = 0;
  std::frexp(big, &exponent);
  const T sa = std::ldexp(a, -exponent), sb = std::ldexp(b, -exponent);
  return 2.0 * exponent + std::log2(static_cast<double>(sa * sa + sb * sb));
}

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
  // The squares of the modulus serve the next step too.
  T zr2 = zr * zr, zi2 = zi * zi;
  T m = zr2 + zi2;
  const T limit = static_cast<T>(kColourRadiusSq);
  while (m <= limit && e < kMaxExtraSteps) {
    if (withDerivative) DerivativeStep(zr, zi, dr, di, sigma);
    zi = zi * (zr + zr) + ci;
    zr = (zr2 - zi2) + cr;
    zr2 = zr * zr;
    zi2 = zi * zi;
    m = zr2 + zi2;
    ++e;
  }
  // The logarithms in double, of each value split into its power of two and a fraction (one
  // exact step), so that no range of T can overflow them and no extended-precision
  // logarithm is paid for: float keeps the results anyway.
  const double log2M = Log2Of(m);
  const double lnz = 0.5 * log2M * kLn2;  // ln |z|
  const double log2Lnz = std::log2(lnz);
  double nu = static_cast<double>(e) + 1.0 - log2Lnz;
  // An infinite or NaN iterate (which only a float model meets) still gives finite data.
  if (!(nu > -8.0)) nu = -8.0;
  if (nu > 80.0) nu = 80.0;
  float log2Distance = NAN;
  if (withDerivative) {
    const T dm = dr * dr + di * di;
    const double log2Dz = 0.5 * (std::isinf(dm) ? Log2OfSum(dr, di) : Log2Of(dm));
    log2Distance = static_cast<float>(0.5 * log2M + log2Lnz - log2Dz +
                                      static_cast<double>(log2Sigma));
  }
  return {static_cast<float>(nu), log2Distance};
}

}  // namespace colour
