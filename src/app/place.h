// Where a view is, as text: the place of a view, its command line, and the number forms
// both take. Text and numbers only; no model.
#pragma once

#include <cstdint>
#include <string>

#include "deep/floatexp.h"

// Scales from this one up are plain long double numbers, and so are the spans and the pixel
// spacing of their views, whatever the window's shape. A smaller scale is written as a
// long double mantissa and a binary exponent of its own (scale x 2^exponent).
inline constexpr long double kMinLongDoubleScale = 1e-4900L;

// Where a view is: the centre in decimal (any length, as a command line takes it, the
// imaginary part pointing up the window) and the scale (the view's height is 2.5 x scale):
// scale itself with scaleExponent 0 from kMinLongDoubleScale up, else scale x 2^scaleExponent
// with scale in [0.5, 1).
struct ViewPlace {
  std::string re;
  std::string im;
  long double scale;
  std::int64_t scaleExponent = 0;
};

// The place of a view with this centre text and spanIm, its scale as ScaleOf gives it.
ViewPlace PlaceOf(std::string re, std::string im, deep::Fx<long double> spanIm);

// The command line that brings a person back to the place: "mandel -r RE -i IM -z SCALE",
// every digit the view needs. What `p` prints and what a saved picture carries.
std::string ViewCommandLine(const ViewPlace& place);

// The scale whose -z gives this spanIm back: spanIm / 2.5 rounded, or a neighbour of it
// when that rounding does not survive the multiplication by 2.5.
long double ScaleOf(long double spanIm);
// The same at any depth, in Fx arithmetic; equal to the above where long double holds both.
deep::Fx<long double> ScaleOf(deep::Fx<long double> spanIm);
// A scale (value x 2^exponent, as a place or the settings hold it) as one number.
inline deep::Fx<long double> ScaleValue(long double value, std::int64_t exponent) {
  return deep::Fx<long double>::Of(value, exponent);
}
// A scale as printf's %.*Lg prints it with `digits` significant digits ("7.45e-22"), at any
// depth ("1e-6000"): below long double's range through MPFR.
std::string ScaleText(long double value, std::int64_t exponent, int digits);
// The value of a scale's text read whole by MPFR (decimal, or hexadecimal as strtold reads
// it), rounded once to a long double mantissa: what long double would hold were its exponent
// wide enough. False, x unchanged, when MPFR does not read all of it.
bool ReadScaleText(const char* text, deep::Fx<long double>& x);

// The pixel spacing of a view at any depth: the smaller of its pixels' width and height,
// equal to geometry::Spacing where long double holds the spans.
deep::Fx<long double> SpacingOf(int width, int height, deep::Fx<long double> spanRe,
                                deep::Fx<long double> spanIm);
// Decimals that place a centre to a thousandth of a pixel of spacing s.
long DecimalsFor(long double spacing);
long DecimalsFor(deep::Fx<long double> spacing);
// A decimal text with its sign turned: a model's imaginary axis points down the window, a
// command line's up.
std::string Negated(const std::string& text);
// A long double as the shortest text that reads back to the same value ("0" for -0).
std::string LongDoubleText(long double x);
