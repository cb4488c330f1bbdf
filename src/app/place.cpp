// The text forms of a place.
#include "app/place.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string ViewCommandLine(const ViewPlace& place) {
  // The fewest digits whose -z gives the same span (21 always read back the same scale).
  const long double span = place.scale * 2.5L;
  char scale[64];
  for (int digits = 1; digits <= 21; ++digits) {
    std::snprintf(scale, sizeof scale, "%.*Lg", digits, place.scale);
    if (std::strtold(scale, nullptr) * 2.5L == span) break;
  }
  return "mandel -r " + place.re + " -i " + place.im + " -z " + scale;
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

long DecimalsFor(long double spacing) {
  return std::max(1L, static_cast<long>(std::ceil(-std::log10(spacing))) + 3);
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
