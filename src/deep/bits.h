// frexp and ldexp for double and x87 long double by their exponent bits, exactly as the
// library's for every normal result, and the library's own elsewhere: the library calls
// cost more than the steps that use them. No state.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace deep {

inline double Frexp(double x, int* e) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  const int field = static_cast<int>((b >> 52) & 0x7ff);
  if (field == 0 || field == 0x7ff) return std::frexp(x, e);
  *e = field - 1022;
  b = (b & ~(std::uint64_t{0x7ff} << 52)) | (std::uint64_t{1022} << 52);
  std::memcpy(&x, &b, sizeof x);
  return x;
}

inline double Ldexp(double x, int k) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  const int field = static_cast<int>((b >> 52) & 0x7ff);
  const long result = static_cast<long>(field) + k;
  if (field == 0 || field == 0x7ff || result <= 0 || result >= 0x7ff) return std::ldexp(x, k);
  b = (b & ~(std::uint64_t{0x7ff} << 52)) | (static_cast<std::uint64_t>(result) << 52);
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The x87 format: a 64-bit significand, then the sign and a 15-bit exponent.
struct X87Bits {
  std::uint64_t significand;
  std::uint16_t signExponent;
};

inline long double Frexp(long double x, int* e) {
  if constexpr (sizeof(long double) < 10) {
    return std::frexp(x, e);
  } else {
    X87Bits b;
    std::memcpy(&b, &x, sizeof b);
    const int field = b.signExponent & 0x7fff;
    if (field == 0 || field == 0x7fff) return std::frexp(x, e);
    *e = field - 16382;
    b.signExponent = static_cast<std::uint16_t>((b.signExponent & 0x8000) | 16382);
    std::memcpy(&x, &b, sizeof b);
    return x;
  }
}

inline long double Ldexp(long double x, int k) {
  if constexpr (sizeof(long double) < 10) {
    return std::ldexp(x, k);
  } else {
    X87Bits b;
    std::memcpy(&b, &x, sizeof b);
    const int field = b.signExponent & 0x7fff;
    const long result = static_cast<long>(field) + k;
    if (field == 0 || field == 0x7fff || result <= 0 || result >= 0x7fff) return std::ldexp(x, k);
    b.signExponent = static_cast<std::uint16_t>((b.signExponent & 0x8000) | result);
    std::memcpy(&x, &b, sizeof b);
    return x;
  }
}

// The library's functions under one spelling for every type the kernels are written for
// (the double-double type has its own), so that templates call Fabs rather than std::fabs.
inline double Fabs(double a) { return std::fabs(a); }
inline long double Fabs(long double a) { return std::fabs(a); }
// The larger of two; b where a is NaN, as std::fmax and the lanes' compare-and-blend give
// it, and written out because std::fmax on long double is a library call.
inline double Fmax(double a, double b) { return a > b ? a : b; }
inline long double Fmax(long double a, long double b) { return a > b ? a : b; }
inline bool IsFinite(double a) { return std::isfinite(a); }
inline bool IsFinite(long double a) { return std::isfinite(a); }
inline double Copysign(double a, double s) { return std::copysign(a, s); }
inline long double Copysign(long double a, long double s) { return std::copysign(a, s); }
inline double Sqrt(double a) { return std::sqrt(a); }
inline long double Sqrt(long double a) { return std::sqrt(a); }
inline double Hypot(double a, double b) { return std::hypot(a, b); }
inline long double Hypot(long double a, long double b) { return std::hypot(a, b); }

}  // namespace deep
