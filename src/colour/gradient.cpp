// Evaluating a gradient, and its table of words.
#include "colour/gradient.h"

#include <algorithm>
#include <cmath>

namespace colour {

namespace {

constexpr double kEpsilon = 1e-10;
constexpr double kPi = 3.14159265358979323846;

// The position within a segment after the middle point: linear on each side of it, so
// that the middle maps to one half.
double LinearFactor(double middle, double pos) {
  if (pos <= middle) return middle < kEpsilon ? 0.0 : 0.5 * pos / middle;
  pos -= middle;
  middle = 1.0 - middle;
  return middle < kEpsilon ? 1.0 : 0.5 + 0.5 * pos / middle;
}

double Blended(Blend blend, double middle, double pos) {
  switch (blend) {
    case Blend::kLinear:
      return LinearFactor(middle, pos);
    case Blend::kCurved:
      // pos^p with p chosen so that the middle maps to one half; a middle at either end
      // would make p 0 or infinite.
      return std::pow(pos, std::log(0.5) / std::log(std::clamp(middle, kEpsilon, 1 - kEpsilon)));
    case Blend::kSine:
      return (std::sin(-kPi / 2 + kPi * LinearFactor(middle, pos)) + 1.0) / 2.0;
    case Blend::kSphereIncreasing: {
      const double f = LinearFactor(middle, pos) - 1.0;
      return std::sqrt(1.0 - f * f);
    }
    case Blend::kSphereDecreasing: {
      const double f = LinearFactor(middle, pos);
      return 1.0 - std::sqrt(1.0 - f * f);
    }
    case Blend::kStep:
      return pos >= middle ? 1.0 : 0.0;
  }
  return pos;
}

struct Hsv {
  double h, s, v;
};

Hsv ToHsv(const Rgba& c) {
  const double max = std::max({c.r, c.g, c.b});
  const double min = std::min({c.r, c.g, c.b});
  const double delta = max - min;
  Hsv out{0, max > 0 ? delta / max : 0, max};
  if (delta <= 0) return out;
  double h;
  if (c.r == max)
    h = (c.g - c.b) / delta;
  else if (c.g == max)
    h = 2 + (c.b - c.r) / delta;
  else
    h = 4 + (c.r - c.g) / delta;
  h /= 6;
  if (h < 0) h += 1;
  out.h = h;
  return out;
}

Rgba FromHsv(Hsv c, double a) {
  if (c.s <= 0) return {c.v, c.v, c.v, a};
  const double h6 = (c.h >= 1 ? 0 : c.h) * 6;
  const int sector = static_cast<int>(h6);
  const double f = h6 - sector;
  const double p = c.v * (1 - c.s), q = c.v * (1 - c.s * f), t = c.v * (1 - c.s * (1 - f));
  switch (sector) {
    case 0:
      return {c.v, t, p, a};
    case 1:
      return {q, c.v, p, a};
    case 2:
      return {p, c.v, t, a};
    case 3:
      return {p, q, c.v, a};
    case 4:
      return {t, p, c.v, a};
    default:
      return {c.v, p, q, a};
  }
}

double Mix(double a, double b, double f) { return a + (b - a) * f; }

// The hue f of the way from a to b, going round the circle the way the space says.
double HueBetween(Space space, double a, double b, double f) {
  if (space == Space::kHsvCounterClockwise) {
    if (a < b) return a + (b - a) * f;
    const double h = a + (1.0 - (a - b)) * f;
    return h > 1.0 ? h - 1.0 : h;
  }
  if (b < a) return a - (a - b) * f;
  const double h = a - (1.0 - (b - a)) * f;
  return h < 0.0 ? h + 1.0 : h;
}

std::uint8_t Channel(double v) {
  const double c = std::clamp(v, 0.0, 1.0);
  return static_cast<std::uint8_t>(c * 255.0 + 0.5);
}

}  // namespace

Rgba Evaluate(const Gradient& g, double x) {
  if (g.segments.empty()) return {};
  x = std::clamp(std::isnan(x) ? 0.0 : x, 0.0, 1.0);
  // The first segment whose right end lies at or beyond x.
  const auto it = std::lower_bound(g.segments.begin(), g.segments.end(), x,
                                   [](const Segment& s, double v) { return s.right < v; });
  const Segment& s = it == g.segments.end() ? g.segments.back() : *it;
  const double length = s.right - s.left;
  double middle = 0.5, pos = 0.5;
  if (length >= kEpsilon) {
    middle = (s.middle - s.left) / length;
    pos = std::clamp((x - s.left) / length, 0.0, 1.0);
  }
  // Every blending lies in [0, 1]; the clamp keeps rounding (and a NaN) from leaving it.
  double f = Blended(s.blend, middle, pos);
  f = f >= 0 ? std::min(f, 1.0) : 0.0;
  const Rgba& l = s.leftColour;
  const Rgba& r = s.rightColour;
  const double a = Mix(l.a, r.a, f);
  if (s.space == Space::kRgb) return {Mix(l.r, r.r, f), Mix(l.g, r.g, f), Mix(l.b, r.b, f), a};
  const Hsv hl = ToHsv(l), hr = ToHsv(r);
  return FromHsv({HueBetween(s.space, hl.h, hr.h, f), Mix(hl.s, hr.s, f), Mix(hl.v, hr.v, f)}, a);
}

GradientTable MakeTable(const Gradient& g) {
  GradientTable t;
  t.name = g.name;
  double best = -1;
  for (int j = 0; j < kTableSize; ++j) {
    const Rgba c = Evaluate(g, (j + 0.5) / kTableSize);
    const double a = std::clamp(c.a, 0.0, 1.0);
    const std::uint8_t r = Channel(c.r * a), gr = Channel(c.g * a), b = Channel(c.b * a);
    t.words[j] = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(gr) << 8 | b;
    const double luminance = 0.2126 * r + 0.7152 * gr + 0.0722 * b;
    if (luminance > best) {
      best = luminance;
      t.lightest = t.words[j];
    }
  }
  return t;
}

}  // namespace colour
