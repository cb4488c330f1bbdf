// Where a view is, as text: the place of a view, its command line, and the number forms
// both take. Text and numbers only; no model.
#pragma once

#include <string>

// Where a view is: the centre in decimal (any length, as a command line takes it, the
// imaginary part pointing up the window) and the scale (the view's height is 2.5 x scale).
struct ViewPlace {
  std::string re;
  std::string im;
  long double scale;
};

// The command line that brings a person back to the place: "mandel -r RE -i IM -z SCALE",
// every digit the view needs. What `p` prints and what a saved picture carries.
std::string ViewCommandLine(const ViewPlace& place);

// The scale whose -z gives this spanIm back: spanIm / 2.5 rounded, or a neighbour of it
// when that rounding does not survive the multiplication by 2.5.
long double ScaleOf(long double spanIm);
// Decimals that place a centre to a thousandth of a pixel of spacing s.
long DecimalsFor(long double spacing);
// A decimal text with its sign turned: a model's imaginary axis points down the window, a
// command line's up.
std::string Negated(const std::string& text);
// A long double as the shortest text that reads back to the same value ("0" for -0).
std::string LongDoubleText(long double x);
