// The text forms of a place.
#include "app/place.h"

#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

using Fx = deep::Fx<long double>;

// Normalised values are equal exactly when their mantissas and exponents are.
bool Same(Fx a, Fx b) { return a.m == b.m && a.e == b.e; }

// Whether x is a normal long double, where Fx and long double arithmetic agree.
bool NormalLongDouble(Fx x) { return std::isnormal(x.To()); }

// The neighbour of a positive x towards 0 (or away from it), across a binade as nextafter.
Fx Next(Fx x, bool up) { return Fx::Of(std::nextafter(x.m, up ? 1.0L : 0.0L), x.e); }

// The -z text of the place: the fewest digits whose -z gives the same span (21 always read
// back the same scale).
std::string ScaleArgument(const ViewPlace& place) {
  if (place.scaleExponent == 0) {
    const long double span = place.scale * 2.5L;
    char scale[64];
    for (int digits = 1; digits <= 21; ++digits) {
      std::snprintf(scale, sizeof scale, "%.*Lg", digits, place.scale);
      if (std::strtold(scale, nullptr) * 2.5L == span) break;
    }
    return scale;
  }
  const Fx span = ScaleValue(place.scale, place.scaleExponent) * Fx::Of(2.5L);
  std::string text;
  for (int digits = 1; digits <= 21; ++digits) {
    text = ScaleText(place.scale, place.scaleExponent, digits);
    Fx back;
    if (ReadScaleText(text.c_str(), back) && Same(back * Fx::Of(2.5L), span)) break;
  }
  return text;
}

}  // namespace

ViewPlace PlaceOf(std::string re, std::string im, Fx spanIm) {
  if (NormalLongDouble(spanIm)) {
    const long double scale = ScaleOf(spanIm.To());
    if (scale >= kMinLongDoubleScale) return {std::move(re), std::move(im), scale, 0};
  }
  const Fx scale = ScaleOf(spanIm);
  return {std::move(re), std::move(im), scale.m, scale.e};
}

std::string ViewCommandLine(const ViewPlace& place) {
  return "mandel -r " + place.re + " -i " + place.im + " -z " + ScaleArgument(place);
}

long double ScaleOf(long double spanIm) {
  const long double q = spanIm / 2.5L;
  long double down = q, up = q;
  for (int i = 0; i < 4; ++i) {
    if (down * 2.5L == spanIm) return down;
    if (up * 2.5L == spanIm) return up;
    down = std::nextafter(down, 0.0L);
    up = std::nextafter(up, LDBL_MAX);
  }
  return q;
}

Fx ScaleOf(Fx spanIm) {
  const Fx k25 = Fx::Of(2.5L);
  const Fx q = spanIm / k25;
  Fx down = q, up = q;
  for (int i = 0; i < 4; ++i) {
    if (Same(down * k25, spanIm)) return down;
    if (Same(up * k25, spanIm)) return up;
    down = Next(down, false);
    up = Next(up, true);
  }
  return q;
}

std::string ScaleText(long double value, std::int64_t exponent, int digits) {
  if (exponent == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*Lg", digits, value);
    return text;
  }
  mpfr_t x;
  mpfr_init2(x, LDBL_MANT_DIG);
  mpfr_set_ld(x, value, MPFR_RNDN);
  mpfr_mul_2si(x, x, static_cast<long>(exponent), MPFR_RNDN);
  char* raw = nullptr;
  const int length = mpfr_asprintf(&raw, "%.*Rg", digits, x);
  mpfr_clear(x);
  if (length < 0) throw std::bad_alloc();
  std::string text(raw);
  mpfr_free_str(raw);
  return text;
}

bool ReadScaleText(const char* text, Fx& x) {
  mpfr_t v;
  mpfr_init2(v, LDBL_MANT_DIG);
  char* end = nullptr;
  // Base 0 takes a 0x prefix with a binary exponent, as strtold does.
  mpfr_strtofr(v, text, &end, 0, MPFR_RNDN);
  const bool whole = end != text && *end == '\0' && mpfr_number_p(v);
  if (whole) {
    long e = 0;
    const long double m = mpfr_zero_p(v) ? 0.0L : mpfr_get_ld_2exp(&e, v, MPFR_RNDN);
    x = Fx::Of(m, e);
  }
  mpfr_clear(v);
  return whole;
}

Fx SpacingOf(int width, int height, Fx spanRe, Fx spanIm) {
  const Fx re = spanRe / Fx::Of(width), im = spanIm / Fx::Of(height);
  return im < re ? im : re;
}

long DecimalsFor(long double spacing) {
  return std::max(1L, static_cast<long>(std::ceil(-std::log10(spacing))) + 3);
}

long DecimalsFor(Fx spacing) {
  if (NormalLongDouble(spacing)) return DecimalsFor(spacing.To());
  // log10(m 2^e), in pieces that long double holds.
  const long double log10 =
      std::log10(spacing.m) + static_cast<long double>(spacing.e) * std::log10(2.0L);
  return std::max(1L, static_cast<long>(std::ceil(-log10)) + 3);
}

std::string Negated(const std::string& text) {
  if (text.empty() || text == "0") return text;
  if (text[0] == '-') return text.substr(1);
  if (text[0] == '+') return "-" + text.substr(1);
  return "-" + text;
}

std::string LongDoubleText(long double x) {
  char text[64];
  for (int digits = 1; digits <= 21; ++digits) {
    std::snprintf(text, sizeof text, "%.*Lg", digits, x);
    if (std::strtold(text, nullptr) == x) break;
  }
  return std::string(text) == "-0" ? "0" : text;
}
